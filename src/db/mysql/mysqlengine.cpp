#include "db/mysql/mysqlengine.h"

#include "db/mysql/libmariadb.h"

#include <QSqlQuery>

#include "db/dberror.h"
#include "db/mysql/mysqldialect.h"
#include "db/odbc/odbcroute.h"
#include "db/statements.h"

namespace {

MYSQL* mysqlOf(const QSqlDatabase& db)
{
    // Qt names the type after the client library's struct.
    return static_cast<MYSQL*>(NativeHandle(db, {"st_mysql*", "MYSQL*"}));
}

bool oracleMode(const DataSourceTarget& target)
{
    return target.parameters.value(QStringLiteral("sql_mode")).compare(QLatin1String("ORACLE"), Qt::CaseInsensitive) ==
           0;
}

// Which of the two servers the connection reached, as the server's version (or the ODBC driver) names it.
bool isMariaDb(const QSqlDatabase& db)
{
    if (MYSQL* connection = mysqlOf(db)) {
        const char* version = MariaDbClient().mysql_get_server_info(connection);
        return version && QByteArray(version).contains("MariaDB");
    }
    return OdbcDbmsName(db).startsWith(QLatin1String("MariaDB"), Qt::CaseInsensitive);
}

const SqlDialect& mariaDbDialect()
{
    static const MySqlDialect mariadb(MySqlDialect::Server::MariaDb);
    return mariadb;
}

const SqlDialect& oracleModeDialect()
{
    static const MariaDbOracleDialect oracleMode;
    return oracleMode;
}

// The session's sql_mode, whatever the server's own: double quotes quote names and a backslash is a plain
// character in a literal, as the dialects write every statement; strict, so a value that does not fit fails
// instead of being cut. PAD_CHAR_TO_FULL_LENGTH, say, would hand CHAR values over padded. MariaDB's Oracle
// mode leaves strictness out and backslash escapes in by itself. A value may be compared in up to 65,536
// bytes where the server ranks rows (1,024 by default), see MySqlDialect::whyNotGroupedExactly.
QString sessionSettings(const DataSourceTarget& target)
{
    if (oracleMode(target))
        return QStringLiteral("SET SESSION sql_mode = 'ORACLE,STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES'");
    return QStringLiteral("SET SESSION sql_mode = 'ANSI_QUOTES,NO_BACKSLASH_ESCAPES,STRICT_TRANS_TABLES,"
                          "ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION', max_sort_length = 65536");
}

} // namespace

const SqlDialect& MySqlEngine::dialect() const
{
    return mariaDbDialect();
}

const SqlDialect& MySqlEngine::dialectFor(const DataSourceTarget& target) const
{
    return oracleMode(target) ? oracleModeDialect() : EngineDriver::dialectFor(target);
}

const SqlDialect& MySqlEngine::dialectOf(const QSqlDatabase& db, const DataSourceTarget& target) const
{
    static const MySqlDialect mysql(MySqlDialect::Server::MySql);
    if (oracleMode(target))
        return oracleModeDialect();
    return isMariaDb(db) ? mariaDbDialect() : mysql;
}

bool MySqlEngine::isDbmsNamed(const QString& name) const
{
    // MariaDB's ODBC driver may name either server; MySQL's names its own.
    return EngineDriver::isDbmsNamed(name) || name.trimmed().startsWith(QLatin1String("MySQL"), Qt::CaseInsensitive);
}

QSqlDatabase MySqlEngine::addConnection(const QString& name, const DataSourceTarget& target,
                                        const ConnectionSetup& setup) const
{
    if (target.host.isEmpty() || target.database.isEmpty() || target.database.contains(u'/'))
        throw DbError(QStringLiteral("The MariaDB or MySQL address %1 is not complete: enter it as "
                                     "mysql://host:port/database (the port may be left out).")
                          .arg(target.location));
    for (auto parameter = target.parameters.cbegin(); parameter != target.parameters.cend(); ++parameter) {
        if (parameter.key() != QLatin1String("sql_mode") || !oracleMode(target))
            throw DbError(QStringLiteral("The address %1 asks for %2=%3, which Verallion does not know. After the "
                                         "database name it takes only ?sql_mode=ORACLE, for MariaDB's Oracle mode.")
                              .arg(target.location, parameter.key(), parameter.value()));
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL")))
        throw DbError(QStringLiteral("The Qt MySQL driver (qsqlmysql) is not installed. Install it (Debian: "
                                     "libqt6sql6-mysql), then try again."));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(target.host);
    db.setPort(target.port);
    db.setDatabaseName(target.database);
    db.setUserName(setup.user);
    db.setPassword(setup.password);
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(qMax(1, setup.connectionTimeout)));
    // Exact numbers: DECIMAL values as their text, not as doubles.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return db;
}

void MySqlEngine::prepareConnection(const QSqlDatabase& db, const DataSourceTarget& target) const
{
    if (oracleMode(target) && !isMariaDb(db))
        throw DbError(QStringLiteral("This server is MySQL, which has no Oracle mode: ?sql_mode=ORACLE needs MariaDB "
                                     "(10.3 or later). Leave it out to use the server's own statements."));
    QSqlQuery query(db);
    RunStatement(query, sessionSettings(target));
}

std::shared_ptr<RowReader> MySqlEngine::openReader(const QSqlDatabase& db, const QString& query, bool readOnce) const
{
    // Row by row from the library; a read that is not the one command in flight keeps its rows when another
    // comes, which is what Qt's driver does for every read.
    MYSQL* connection = mysqlOf(db);
    return connection ? OpenMySqlRowReader(connection, query, readOnce) : nullptr;
}

std::function<void()> MySqlEngine::interrupter(const QSqlDatabase& db) const
{
    MYSQL* connection = mysqlOf(db);
    if (!connection)
        return {};
    // Taken here, on the connection's thread; the interrupt connects anew from whichever thread calls it.
    struct Address
    {
        QByteArray host, user, password, database;
        unsigned int port;
        unsigned long thread;
    };
    const Address to{db.hostName().toUtf8(),     db.userName().toUtf8(), db.password().toUtf8(),
                     db.databaseName().toUtf8(), unsigned(db.port()),    MariaDbClient().mysql_thread_id(connection)};
    return [to] {
        // A second connection of the same user may stop the first one's statement; the first stays usable.
        MYSQL* second = MariaDbClient().mysql_init(nullptr);
        if (!second)
            return;
        const unsigned int timeoutSeconds = 5;
        MariaDbClient().mysql_options(second, MYSQL_OPT_CONNECT_TIMEOUT, &timeoutSeconds);
        if (MariaDbClient().mysql_real_connect(second, to.host.constData(), to.user.constData(),
                                               to.password.constData(), to.database.constData(), to.port, nullptr, 0)) {
            const QByteArray kill = "KILL QUERY " + QByteArray::number(quint64(to.thread));
            LogStatement(QString::fromLatin1(kill));
            MariaDbClient().mysql_real_query(second, kill.constData(), (unsigned long)kill.size());
        }
        MariaDbClient().mysql_close(second);
    };
}

int MySqlEngine::serverProcessId(const QSqlDatabase& db) const
{
    MYSQL* connection = mysqlOf(db);
    return connection ? int(MariaDbClient().mysql_thread_id(connection)) : 0;
}
