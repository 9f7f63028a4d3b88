#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

enum class DbEngine { Oracle, Sqlite, PostgreSql, MySql };

// Which engine a Data Source value selects, by the prefixes the engines take (engine.h): "sqlite:<path>" the
// embedded one, "postgresql://host[:port]/database" (or "postgres://") PostgreSQL,
// "mysql://host[:port]/database" (or "mariadb://") MariaDB or MySQL, "odbc:<ODBC connection string>" the
// database that ODBC connection reaches, anything else Oracle.
struct DataSourceTarget
{
    DbEngine engine = DbEngine::Oracle;
    // An ODBC connection string was given: the engine is the one the driver reports once connected.
    bool odbc = false;
    QString location; // the SQLite file path, the ODBC connection string, or the Data Source as typed
    // A URL's parts; host, database or user stay empty when the Data Source lacks them.
    QString host;
    QString user; // user@host: the role to connect as where no user name is given otherwise
    int port = 0;
    QString database;
    // A URL's query parameters (?name=value&...), names as given; the engine says which it takes.
    QMap<QString, QString> parameters;
};
DataSourceTarget ParseDataSource(const QString& dataSource);

// The forms a Data Source may take, one line each, for the people who type one: each engine's prefixes (its
// URL or file form), the ODBC form, and the engine that takes any other value.
QStringList DataSourceForms();
