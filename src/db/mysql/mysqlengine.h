#pragma once

#include "db/engine.h"

typedef struct st_mysql MYSQL;

// MariaDB and MySQL through Qt's QMYSQL driver, at the Data Source mysql://host[:port]/database (or
// mariadb://); with ?sql_mode=ORACLE, MariaDB's Oracle mode, where the run sends Oracle's statements. Each
// connection's session gets the sql_mode the statements are written for. The client library (libmariadb), on
// the connection Qt opened, gives what Qt does not: reading a million keys row by row (Qt's driver first holds
// the whole result), the server's thread for a KILL QUERY from a second connection and for a watch of its
// lock waits, and which of the two servers it is.
class MySqlEngine final : public EngineDriver
{
public:
    DbEngine engine() const override { return DbEngine::MySql; }
    const SqlDialect& dialect() const override;
    const SqlDialect& dialectFor(const DataSourceTarget& target) const override;
    const SqlDialect& dialectOf(const QSqlDatabase& db, const DataSourceTarget& target) const override;
    DataSourceForm dataSourceForm() const override
    {
        return {{QStringLiteral("mysql://"), QStringLiteral("mariadb://")}, true, 3306};
    }
    QString dbmsName() const override { return QStringLiteral("MariaDB"); }
    bool isDbmsNamed(const QString& name) const override;
    QSqlDatabase addConnection(const QString& name, const DataSourceTarget& target,
                               const ConnectionSetup& setup) const override;
    void prepareConnection(const QSqlDatabase& db, const DataSourceTarget& target) const override;
    std::shared_ptr<RowReader> openReader(const QSqlDatabase& db, const QString& query, bool readOnce) const override;
    std::function<void()> interrupter(const QSqlDatabase& db) const override;
    int serverProcessId(const QSqlDatabase& db) const override;
};

// The rows of a query read straight from the client library, one at a time (mysqlrowreader.cpp). When another
// command is about to run on the connection, a read-once reader gives the rest of its rows up, any other
// keeps them in memory.
std::shared_ptr<RowReader> OpenMySqlRowReader(MYSQL* connection, const QString& query, bool readOnce);
