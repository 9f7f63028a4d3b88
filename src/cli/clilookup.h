#pragma once

#include <optional>

#include <QSet>
#include <QStringList>

#include "cli/clireport.h"
#include "db/dbsession.h"
#include "db/tablename.h"

// A table as the user named it, with its schema where one was named.
QString AsGiven(const TableName& table);

// The listings, and the names of a run looked up before it starts: the table (with the closest ones where it
// is not there), its columns, the keys (every column where none are given).
class Lookup
{
public:
    Lookup(CliArguments& arguments, Report& report) : m_arguments(arguments), m_report(report) {}

    // Connects; the failure in words, or empty.
    QString connect();
    int listTables();
    // The chosen table's columns (name, declared type, hidden), looked up; a refusal where it has none.
    std::optional<Refusal> findTable();
    int listColumns();
    // Every column named must be one of the table's; without --keys, every column is a key.
    std::optional<Refusal> checkColumns();

    void close() { m_session.Close(); }
    const QSet<QString>& numberColumns() const { return m_numberColumns; }

private:
    CliArguments& m_arguments;
    Report& m_report;
    DbSession m_session;
    TableName m_table;
    QStringList m_columns; // those SELECT * gives, in their order
    QStringList m_types;
    QSet<QString> m_numberColumns;
};
