#pragma once

#include "db/postgres/postgresdialect.h"
#include "db/sqlite/sqlitedialect.h"

// What changes when an engine is reached through its ODBC driver instead of its own client library: the
// connection is the driver's (no functions of the program's, no COPY), the driver may keep transactions
// itself, and it converts values by their declared type. Everything else is the engine's own dialect.

// SQLite through its ODBC driver (Debian's libsqliteodbc, driver SQLite3). The connection has none of the
// program's functions, so the rows left out are named in a temporary table filled in batches, and the
// client plan runs (the server plan needs the connection's number function). The driver converts each
// value to the type it takes the column for: integers (rowids too) are cut to 32 bits, reals lose digits,
// a column without a declared type may read texts and reals as 0, invalid UTF-8 is mangled. So the key
// query asks SQLite for tagged texts that keep every value's kind and every byte. The run sends its own BEGIN
// IMMEDIATE, as it does directly: the driver's own transactions are deferred ones.
class SqliteOdbcDialect final : public SqliteDialect
{
public:
    bool supports(Capability capability) const override;
    ExclusionBinding exclusionBinding() const override { return ExclusionBinding::TemporaryTable; }
    // The connection's own temporary schema, which no table of the user's can shadow.
    QString exclusionTable() const override { return QStringLiteral("temp.verallion_excluded"); }

    QString keyColumn(const QString& column, const ColumnType& type) const override;
    QString rowNumber(const QString& expression) const override;
    // The client plan always runs here and sizes its keys' table by this: the highest rowid, the engine's
    // cheap bound, can be far beyond the rows (and would be read cut to 32 bits).
    QString estimatedRows(const TableName& table, const QString& identity) const override;

protected:
    QString makeExclusionTable(const RowSource& rows) const override;
    QString fillExclusions(const RowSource& rows, const QList<qint64>& identities) const override;
    QString exclusionTest(const RowSource& rows, bool inSet) const override;
};

// PostgreSQL through psqlodbc (driver "PostgreSQL Unicode"). The driver begins and ends transactions
// itself and by default rolls back statement by statement, wrapping each statement of a transaction in a
// savepoint, where SET TRANSACTION is refused. So the snapshot's isolation becomes the session's default
// before the driver begins the transaction, and the server's default comes back once it has ended. No COPY:
// the rows left out go in by batches.
class PostgresOdbcDialect final : public PostgresDialect
{
public:
    bool supports(Capability capability) const override;
    QString fillExclusionsInBulk() const override { return {}; }
    QStringList beginSnapshot(const TableName& table) const override;
    QStringList beginReadSnapshot() const override;
    QStringList afterDriverTransaction() const override;
};
