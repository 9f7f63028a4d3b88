/*
 * Opens connections through Qt's QODBC driver and, once one is open, asks the ODBC driver which
 * database it reached so the matching engine can be chosen. AddOdbcConnection only registers and
 * configures the connection; opening it is left to the caller. OdbcDbmsName reads SQL_DBMS_NAME
 * through the driver's raw handle, so it needs the connection already open. EngineOfDbmsName then
 * maps that name to an engine. Built without the ODBC headers, the name is always empty.
 */
#include "db/odbc/odbcroute.h"

#include <QSqlDriver>

#ifdef VERALLION_HAVE_ODBC
#include <sql.h>
#include <sqlext.h>
#endif

#include "db/dberror.h"

QSqlDatabase AddOdbcConnection(const QString& name, const DataSourceTarget& target, const ConnectionSetup& setup)
{
    // Checked before addDatabase, so a missing driver leaves no half-made connection registered
    // under the name.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        throw DbError(QStringLiteral("The Qt ODBC driver (qsqlodbc) is not installed. Install it (Debian: "
                                     "libqt6sql6-odbc), then try again."));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    db.setDatabaseName(target.location);
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(setup.connectionTimeout));
    db.setUserName(setup.user);
    db.setPassword(setup.password);
    // Numbers then come as text rather than doubles, so no digits are lost.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return db;
}

bool IsOdbc(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QODBC");
}

QString OdbcDbmsName(const QSqlDatabase& db)
{
#ifdef VERALLION_HAVE_ODBC
    // Qt's ODBC driver hands out its connection handle (an SQLHDBC) as the driver's handle.
    const QVariant handle = IsOdbc(db) && db.driver() ? db.driver()->handle() : QVariant();
    // A closed connection has no live handle to ask, so it gives an empty name.
    if (!handle.isValid() || !db.isOpen())
        return {};
    SQLHDBC connection = *static_cast<const SQLHDBC*>(handle.constData());
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(connection, SQL_DBMS_NAME, name, SQLSMALLINT(sizeof name), &length)))
        return {};
    // The length is the name's full length, which may exceed the buffer; a 300-byte name is cut to
    // the 255 bytes written before the terminator.
    return QString::fromUtf8(reinterpret_cast<const char*>(name), qMin<qsizetype>(length, sizeof name - 1));
#else
    Q_UNUSED(db);
    return {};
#endif
}

const EngineDriver& EngineOfDbmsName(const QString& dbmsName)
{
    for (const EngineDriver* engine : Engines()) {
        if (engine->isDbmsNamed(dbmsName))
            return *engine;
    }
    // A name that no engine claims falls back to Oracle.
    return EngineFor(DbEngine::Oracle);
}
