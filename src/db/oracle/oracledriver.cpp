/*
 * Picks the Qt SQL driver that serves an Oracle connection and builds the ODBC connection text.
 * ChooseOracleDriver prefers QOCI. Failing that, it takes the first name from InstalledOdbcDrivers
 * that contains "oracle" in any case. An empty choice means no client. OdbcDatabaseName braces the
 * driver name and passes the Data Source through odbcValue.
 */
#include "db/oracle/oracledriver.h"

#ifdef VERALLION_HAVE_ODBC
#include <sql.h>
#include <sqlext.h>
#endif

namespace {

// ODBC attribute values with ";" or braces must be braced, with "}" doubled.
QString odbcValue(const QString& value)
{
    // A value with none of the three characters goes through unchanged, so "orcl" stays "orcl",
    // while "a;b" becomes "{a;b}" and "x}y" becomes "{x}}y}".
    if (!value.contains(u';') && !value.contains(u'{') && !value.contains(u'}'))
        return value;
    QString inner = value;
    inner.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + inner + u'}';
}

} // namespace

OracleDriverChoice ChooseOracleDriver(bool qociAvailable, const QStringList& odbcDrivers)
{
    if (qociAvailable)
        return {QStringLiteral("QOCI"), {}};
    // The first match wins in the driver manager's order, so with two Oracle drivers installed the
    // one listed earlier is used.
    for (const QString& driver : odbcDrivers) {
        if (driver.contains(QLatin1String("oracle"), Qt::CaseInsensitive))
            return {QStringLiteral("QODBC"), driver};
    }
    return {};
}

QStringList InstalledOdbcDrivers()
{
    QStringList drivers;
#ifdef VERALLION_HAVE_ODBC
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return drivers;
    // ODBC wants the environment's version set before the environment is used for SQLDrivers.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[512];
    SQLCHAR attributes[2048];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    // SQL_FETCH_FIRST starts the listing and SQL_FETCH_NEXT follows; the loop ends when SQLDrivers
    // stops succeeding after the last driver.
    while (SQL_SUCCEEDED(
        SQLDrivers(env, direction, name, sizeof name, &nameLength, attributes, sizeof attributes, &attributesLength))) {
        drivers << QString::fromLocal8Bit(reinterpret_cast<const char*>(name));
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
#endif
    return drivers;
}

QString NoOracleClientDescription()
{
    return QStringLiteral(
        "No Oracle client was found on this computer. Install the Oracle Instant Client with its ODBC "
        "driver (and register the driver with unixODBC), or a Qt OCI driver (qsqloci), then try again. "
        "To use an SQLite file instead, enter sqlite: followed by the file's path as the SID.");
}

QString OdbcDatabaseName(const QString& odbcDriver, const QString& dataSource)
{
    // For driver D and Data Source orcl this gives "DRIVER={D};DBQ=orcl;".
    return QStringLiteral("DRIVER={%1};DBQ=%2;").arg(odbcDriver, odbcValue(dataSource));
}
