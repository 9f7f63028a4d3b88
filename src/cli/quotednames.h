#pragma once

#include <QString>
#include <QStringList>

#include "db/tablename.h"

// The column names of --keys, exactly as written between commas; a name in double quotes may hold commas
// and doubled double quotes. Empty, with the reason in error, when the list cannot be read (an empty list
// gives no reason).
QStringList SplitColumnList(const QString& list, QString* error = nullptr);

// A table as --table and --new take it: "name", or "schema.name", either part in double quotes where it holds
// a dot or a double quote (doubled inside). Empty name, with the reason in error, when it cannot be read.
TableName SplitTableName(const QString& text, QString* error = nullptr);
