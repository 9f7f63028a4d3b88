#pragma once

#include "db/engine.h"

typedef struct pg_conn PGconn;

// PostgreSQL through Qt's QPSQL driver, at the Data Source postgresql://host[:port]/database (or
// postgres://). libpq, on the connection Qt opened, gives what Qt does not: a cancel request from another
// thread, COPY for the set of rows left out, the server process (another connection then sees its lock
// waits), the server's notices kept off the terminal, and reading a million keys without Qt's copies.
class PostgresEngine final : public EngineDriver
{
public:
    DbEngine engine() const override { return DbEngine::PostgreSql; }
    const SqlDialect& dialect() const override;
    const SqlDialect& odbcDialect() const override;
    DataSourceForm dataSourceForm() const override
    {
        return {{QStringLiteral("postgresql://"), QStringLiteral("postgres://")}, true, 5432};
    }
    QString dbmsName() const override { return QStringLiteral("PostgreSQL"); }
    QSqlDatabase addConnection(const QString& name, const DataSourceTarget& target,
                               const ConnectionSetup& setup) const override;
    void prepareConnection(const QSqlDatabase& db, const DataSourceTarget& target) const override;
    std::shared_ptr<RowReader> openReader(const QSqlDatabase& db, const QString& query, bool readOnce) const override;
    std::function<void()> interrupter(const QSqlDatabase& db) const override;
    bool copyIn(const QSqlDatabase& db, const QString& statement, const QByteArray& data) const override;
    int serverProcessId(const QSqlDatabase& db) const override;
};

// The rows of a query read straight from libpq, one at a time (postgresrowreader.cpp).
std::shared_ptr<RowReader> OpenPostgresRowReader(PGconn* connection, const QString& query);
