#pragma once

#include <QString>
#include <QStringList>

#include "engine/dedupcopy.h"

// What the command line asks for, once its arguments are read.
struct CliArguments
{
    DedupRequest request; // the connection from the arguments or the stored fields, the table, the options
    bool replace = false; // tables of the new name (and of --removed-to) may be replaced
    bool showSql = false;
    bool json = false;
    bool help = false;
    bool version = false;
    QString usageError; // why the arguments cannot be used; empty when they can
};

// Reads the arguments (the program's name not among them). Each connection field the arguments leave out
// comes from what the wizard stored; the stored password only when no connection field is given at all,
// so it never goes to another database. A password comes only from the environment variable that
// --password-env names, never from an argument.
CliArguments ReadCliArguments(const QStringList& arguments);

// The column names of --keys, exactly as written between commas; a name in double quotes may hold commas
// and doubled double quotes. Empty, with the reason in error, when the list cannot be read (an empty list
// gives no reason).
QStringList SplitColumnList(const QString& list, QString* error = nullptr);

// The text of --help.
QString CliHelp();
