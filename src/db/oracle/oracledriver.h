#pragma once

#include <QString>
#include <QStringList>

// Which Qt driver serves an Oracle Data Source on this machine.
struct OracleDriverChoice
{
    QString qtDriver;   // "QOCI", "QODBC", or empty when no Oracle client is installed
    QString odbcDriver; // the ODBC driver's name when qtDriver is "QODBC"
};
// The OCI driver when Qt has one, else the first ODBC driver whose name contains "Oracle".
OracleDriverChoice ChooseOracleDriver(bool qociAvailable, const QStringList& odbcDrivers);
// The ODBC drivers that the driver manager knows, in its order.
QStringList InstalledOdbcDrivers();
// The text shown when neither the OCI nor an Oracle ODBC driver can be found.
QString NoOracleClientDescription();
// The ODBC connection text that names the driver and the Data Source (DBQ), braced where needed.
QString OdbcDatabaseName(const QString& odbcDriver, const QString& dataSource);
