#pragma once

#include <QString>
#include <QStringList>

#include "db/tablename.h"
#include "engine/dedupcopy.h"

// What the command line asks for, once its arguments are read.
struct CliArguments
{
    // The connection from the arguments or the stored fields, the table (request.table and its schema in
    // source), the options. Without --keys, request.columns is empty: every column decides (wholeRows).
    DedupRequest request;
    TableName source;       // --table as given: a schema where one was named, the table's name
    TableName newTable;     // --new as given (request.newName is its name); no schema: the user's own
    bool wholeRows = false; // no --keys: rows are duplicates when every column is equal
    bool replace = false;   // tables of the new name (and of --removed-to) may be replaced
    bool showSql = false;
    bool json = false;
    bool quiet = false; // only errors (and the JSON object where asked for)
    bool listTables = false;
    bool listColumns = false;
    bool askPassword = false; // --password: asked on the terminal without echo
    bool help = false;
    bool version = false;
    QString usageError; // why the arguments cannot be used; empty when they can
};

// Reads the arguments (the program's name not among them). Each connection field the arguments leave out
// comes from what the wizard stored (the user from a URL's user part first); the stored password only when no
// connection field is given at all, so it never goes to another database. A password comes from the
// environment variable that --password-env names, or from the terminal (--password), never from an
// argument.
CliArguments ReadCliArguments(const QStringList& arguments);

// The text of --help.
QString CliHelp();
