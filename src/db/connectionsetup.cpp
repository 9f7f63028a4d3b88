#include "db/connectionsetup.h"

#include <QFileInfo>
#include <QUrl>

#include "db/connectioncontrol.h"
#include "db/dberror.h"
#include "db/oracledriver.h"

namespace {

QSqlDatabase addSqlite(const QString& name, const DataSourceTarget& target, const ConnectionSetup& setup)
{
    if (target.location.isEmpty())
        throw DbError(QStringLiteral("No SQLite database file was given after \"sqlite:\"."));
    const QFileInfo file(target.location);
    if (!file.isFile())
        throw DbError(QStringLiteral("The SQLite database file %1 does not exist.").arg(target.location));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    // mode=rw: a mistyped path must fail, never create an empty database.
    db.setDatabaseName(QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                       QStringLiteral("?mode=rw"));
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(qBound(1, setup.commandTimeout, 60) * 1000));
    return db;
}

QSqlDatabase addPostgres(const QString& name, const DataSourceTarget& target, const ConnectionSetup& setup)
{
    if (target.host.isEmpty() || target.database.isEmpty() || target.database.contains(u'/'))
        throw DbError(QStringLiteral("The PostgreSQL address %1 is not complete: enter it as "
                                     "postgresql://host:port/database (the port may be left out).")
                          .arg(target.location));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw DbError(QStringLiteral("The Qt PostgreSQL driver (qsqlpsql) is not installed. Install it "
                                     "(Debian: libqt6sql6-psql), then try again."));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(target.host);
    db.setPort(target.port);
    db.setDatabaseName(target.database);
    // As in ADO, 0 waits without limit. Notices ("does not exist, skipping") would only clutter the
    // program's error output. Without parallel or synchronised scans, a plain scan reads a table in
    // its stored order, so the copy and its numbering keep the order of the chosen table's rows and
    // "the first of each group" is the first a reader of the table sees. Compiling the run's simple
    // statements to machine code would cost more time than it saves.
    db.setConnectOptions(QStringLiteral("connect_timeout=%1;options='-c client_min_messages=warning "
                                        "-c synchronize_seqscans=off -c max_parallel_workers_per_gather=0 "
                                        "-c jit=off'")
                             .arg(qMax(0, setup.connectionTimeout)));
    // Exact numbers: as doubles, distinct large numeric values would read alike and count as repeats.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    db.setUserName(setup.user);
    db.setPassword(setup.password);
    return db;
}

QSqlDatabase addOracle(const QString& name, const DataSourceTarget& target, const ConnectionSetup& setup)
{
    const OracleDriverChoice choice =
        ChooseOracleDriver(QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")), InstalledOdbcDrivers());
    if (choice.qtDriver.isEmpty())
        throw DbError(NoOracleClientDescription());
    QSqlDatabase db = QSqlDatabase::addDatabase(choice.qtDriver, name);
    if (choice.qtDriver == QLatin1String("QODBC")) {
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

QSqlDatabase addOdbc(const QString& name, const DataSourceTarget& target, const ConnectionSetup& setup)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        throw DbError(QStringLiteral("The Qt ODBC driver (qsqlodbc) is not installed. Install it (Debian: "
                                     "libqt6sql6-odbc), then try again."));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    db.setDatabaseName(target.location);
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(setup.connectionTimeout));
    db.setUserName(setup.user);
    db.setPassword(setup.password);
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return db;
}

} // namespace

DbEngine EngineOf(const DataSourceTarget& target, const QSqlDatabase& db)
{
    // Asked of the driver itself: Qt's own guess (dbmsType) knows no SQLite behind ODBC.
    return target.odbc ? EngineOfDbmsName(OdbcDbmsName(db)) : target.engine;
}

QSqlDatabase AddConnection(const QString& name, const DataSourceTarget& target, const ConnectionSetup& setup)
{
    if (target.odbc)
        return addOdbc(name, target, setup);
    switch (target.engine) {
    case DbEngine::Sqlite:
        return addSqlite(name, target, setup);
    case DbEngine::PostgreSql:
        return addPostgres(name, target, setup);
    case DbEngine::Oracle:
        break;
    }
    return addOracle(name, target, setup);
}
