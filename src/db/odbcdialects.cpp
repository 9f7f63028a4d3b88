/*
 * Makes psqlodbc's own transactions take a repeatable-read snapshot by setting the session's
 * defaults before the driver begins.
 */
#include "db/odbcdialects.h"

QStringList PostgresOdbcDialect::beginSnapshot(const TableName&) const
{
    return {QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ")};
}

QStringList PostgresOdbcDialect::beginReadSnapshot() const
{
    return {QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY")};
}

QStringList PostgresOdbcDialect::afterDriverTransaction() const
{
    // Resets both defaults once the driver's transaction has ended.
    return {QStringLiteral("RESET default_transaction_isolation"),
            QStringLiteral("RESET default_transaction_read_only")};
}
