#pragma once

#include <QSqlDatabase>
#include <QString>

#include "db/datasource.h"

// What a connection is given besides its target.
struct ConnectionSetup
{
    QString user;
    QString password;
    int commandTimeout = 30;    // seconds
    int connectionTimeout = 15; // seconds
};

// The engine behind an open connection of the target: for an ODBC connection string, the one the driver
// reports (Oracle where it reports none that Verallion knows).
DbEngine EngineOf(const DataSourceTarget& target, const QSqlDatabase& db);

// Adds the Qt connection named name that serves the target, configured but not yet open: the driver of
// its engine, the database, the options. Throws DbError, with a sentence that says what is missing, when
// the target is incomplete or no driver on this machine can serve it.
QSqlDatabase AddConnection(const QString& name, const DataSourceTarget& target, const ConnectionSetup& setup);
