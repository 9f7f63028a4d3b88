/*
 * Opens Oracle connections. addConnection asks ChooseOracleDriver which Qt driver to use and
 * throws a DbError with NoOracleClientDescription when there is none. Otherwise it sets up the
 * named connection for ODBC or OCI.
 */
#include "db/oracle/oracleengine.h"

#include "db/dberror.h"
#include "db/oracle/oracledialect.h"
#include "db/oracle/oracledriver.h"

const SqlDialect& OracleEngine::dialect() const
{
    // One dialect object, built on the first call and shared by every later one.
    static const OracleDialect oracle;
    return oracle;
}

QSqlDatabase OracleEngine::addConnection(const QString& name, const DataSourceTarget& target,
                                         const ConnectionSetup& setup) const
{
    const OracleDriverChoice choice =
        ChooseOracleDriver(QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")), InstalledOdbcDrivers());
    if (choice.qtDriver.isEmpty())
        throw DbError(NoOracleClientDescription());
    QSqlDatabase db = QSqlDatabase::addDatabase(choice.qtDriver, name);
    if (choice.qtDriver == QLatin1String("QODBC")) {
        // Only the ODBC path gets the connection text and the login timeout, the latter as an ODBC
        // connect option; OCI takes the location as it stands.
        db.setDatabaseName(OdbcDatabaseName(choice.odbcDriver, target.location));
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(setup.connectionTimeout));
    } else {
        db.setDatabaseName(target.location);
    }
    db.setUserName(setup.user);
    db.setPassword(setup.password);
    // NUMBER values as exact text: as doubles, distinct large numbers would read alike.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return db;
}
