#include "postgresdialect.h"

QString PostgresDialect::tableList() const
{
    // Only the current schema: the one a bare table name resolves to. No ORDER BY, the catalogue's own
    // order is the list's order.
    return QStringLiteral("SELECT tablename FROM pg_catalog.pg_tables WHERE schemaname = current_schema()");
}

QString PostgresDialect::dropSequence(const QString& name) const
{
    // IF EXISTS: a missing sequence is the normal case, and an error would abort any transaction the
    // statement runs in.
    return QStringLiteral("DROP SEQUENCE IF EXISTS ") + name;
}

QString PostgresDialect::countRows(const QString& query) const
{
    // PostgreSQL demands an alias for a sub-select in FROM.
    return QStringLiteral("SELECT COUNT(*) FROM (") + query + QStringLiteral(") AS q");
}
