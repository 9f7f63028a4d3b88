#pragma once

#include <QString>

// A table as a statement names it: its name as the database lists it, and the schema it lives in (a
// PostgreSQL schema, an Oracle owner, SQLite's "main", a MariaDB database). An empty schema leaves the choice
// to the database's own rules, as a bare name does; a plain name converts to that. Every catalogue statement
// of a dialect (tableColumns, tableNamed, hasRowIdentity, estimatedRows) asks about the schema given here
// where there is one.
struct TableName
{
    TableName() = default;
    TableName(const QString& tableName) : name(tableName) {} // NOLINT: a bare name is a table name
    TableName(const char* tableName) : name(QString::fromUtf8(tableName)) {}
    TableName(QString tableSchema, QString tableName) : schema(std::move(tableSchema)), name(std::move(tableName)) {}

    QString schema;
    QString name;
    bool operator==(const TableName&) const = default;
};
