#pragma once

#include <QString>

enum class DbEngine { Oracle, Sqlite, PostgreSql };

// Which engine a Data Source value selects: "sqlite:<path>" the embedded one,
// "postgresql://host[:port]/database" (or "postgres://") PostgreSQL, anything else Oracle.
struct DataSourceTarget
{
    DbEngine engine = DbEngine::Oracle;
    QString location; // the SQLite file path, or the Data Source as typed
    // PostgreSQL only; host or database stay empty when the Data Source lacks them.
    QString host;
    int port = 0;
    QString database;
};
DataSourceTarget ParseDataSource(const QString& dataSource);
