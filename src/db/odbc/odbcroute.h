#pragma once

#include <QSqlDatabase>
#include <QString>

#include "db/engine.h"

// Any database through an ODBC driver, at the Data Source "odbc:" followed by an ODBC connection string.
// Not an engine of its own: once connected, the driver says which engine it reached (SQL_DBMS_NAME), and
// that engine's ODBC dialect speaks to it. Statements are cancelled one by one (statementslot.h).

inline const QString kOdbcPrefix = QStringLiteral("odbc:");

// The Qt connection through Qt's ODBC driver. Throws DbError when that driver is not installed.
QSqlDatabase AddOdbcConnection(const QString& name, const DataSourceTarget& target, const ConnectionSetup& setup);
// Whether the connection goes through ODBC.
bool IsOdbc(const QSqlDatabase& db);
// The name the driver gives the database it reached (SQL_DBMS_NAME), such as "PostgreSQL" or "SQLite";
// empty for other connections or where the driver tells none.
QString OdbcDbmsName(const QSqlDatabase& db);
// The engine such a name is: the first engine that knows it, else Oracle (whose statements are the
// plainest).
const EngineDriver& EngineOfDbmsName(const QString& dbmsName);
