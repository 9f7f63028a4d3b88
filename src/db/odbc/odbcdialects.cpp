#include "db/odbc/odbcdialects.h"

bool SqliteOdbcDialect::supports(Capability capability) const
{
    switch (capability) {
    case Capability::FindsFirstRowsItself:
    case Capability::GroupsByNumberFunction:
    // The definition is read, and a table cleaned in place, only through SQLite's own library.
    case Capability::CopiesDefinitions:
    case Capability::CleansInPlace:
        return false;
    case Capability::TagsKeyValues:
        return true;
    default:
        return SqliteDialect::supports(capability);
    }
}

bool PostgresOdbcDialect::supports(Capability capability) const
{
    // The definition is read, and a table cleaned in place, only on the server's own client library. Qt's
    // ODBC driver cuts the count of rows a statement wrote to an int, which a large copy overflows.
    if (capability == Capability::CopiesDefinitions || capability == Capability::CleansInPlace ||
        capability == Capability::CopiesTellTheirRows)
        return false;
    return capability == Capability::DriverKeepsTransactions || PostgresDialect::supports(capability);
}

QString SqliteOdbcDialect::makeExclusionTable(const RowSource&) const
{
    // Made inside the run's transaction: a rollback takes it away with everything else.
    return QStringLiteral("CREATE TEMP TABLE %1 (id INTEGER PRIMARY KEY)").arg(exclusionTable());
}

QString SqliteOdbcDialect::fillExclusions(const RowSource&, const QList<qint64>& identities) const
{
    QStringList rows;
    rows.reserve(identities.size());
    for (const qint64 identity : identities)
        rows << QStringLiteral("(%1)").arg(identity);
    return QStringLiteral("INSERT INTO %1 (id) VALUES %2").arg(exclusionTable(), rows.join(QStringLiteral(", ")));
}

QString SqliteOdbcDialect::exclusionTest(const RowSource& rows, bool inSet) const
{
    return QStringLiteral("%1 %2IN (SELECT id FROM %3)")
        .arg(rows.identity, inSet ? QString() : QStringLiteral("NOT "), exclusionTable());
}

QString SqliteOdbcDialect::keyColumn(const QString& column, const ColumnType&) const
{
    // Whatever the declared type: the kind as a letter, then what keeps every digit and byte (DecodeTaggedValue
    // reads it back). A real's 21 significant digits read back as the same double on SQLite 3.40, whose
    // printf rounds 17 digits wrongly now and then; texts and blobs in hex, byte for byte.
    const QString name = quoteIdentifier(column);
    return QStringLiteral("CASE typeof(%1) WHEN 'integer' THEN 'i' || %1 WHEN 'real' THEN 'r' || printf('%!.20e', %1) "
                          "WHEN 'text' THEN 't' || hex(%1) WHEN 'blob' THEN 'b' || hex(%1) END")
        .arg(name);
}

QString SqliteOdbcDialect::rowNumber(const QString& expression) const
{
    // A rowid may need 64 bits.
    return QStringLiteral("'i' || %1").arg(expression);
}

QString SqliteOdbcDialect::estimatedRows(const TableName& table, const QString&) const
{
    return QStringLiteral("SELECT CAST(count(*) AS TEXT) FROM %1").arg(quoteTable(table));
}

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
    return {QStringLiteral("RESET default_transaction_isolation"),
            QStringLiteral("RESET default_transaction_read_only")};
}
