#pragma once

#include "db/postgresdialect.h"

// What changes when an engine is reached through its ODBC driver instead of its own client library: the
// connection is the driver's (no functions of the program's, no COPY), the driver may keep transactions
// itself, and it converts values by their declared type. Everything else is the engine's own dialect.

// PostgreSQL through psqlodbc (driver "PostgreSQL Unicode"). The driver begins and ends transactions
// itself and by default rolls back statement by statement, wrapping each statement of a transaction in a
// savepoint, where SET TRANSACTION is refused. So the snapshot's isolation becomes the session's default
// before the driver begins the transaction, and the server's default comes back once it has ended. No COPY:
// the rows left out go in by batches.
class PostgresOdbcDialect final : public PostgresDialect
{
public:
    bool driverKeepsTransactions() const override { return true; }
    QString fillExclusionsInBulk() const override { return {}; }
    QStringList beginSnapshot(const TableName& table) const override;
    QStringList beginReadSnapshot() const override;
    QStringList afterDriverTransaction() const override;
};
