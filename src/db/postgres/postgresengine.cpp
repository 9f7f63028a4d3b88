#include "db/postgres/postgresengine.h"

#include "db/postgres/libpq.h"

#include <QSqlQuery>

#include "db/dberror.h"
#include "db/odbc/odbcdialects.h"
#include "db/postgres/postgresdialect.h"
#include "db/rowreader.h"
#include "db/statements.h"

namespace {

PGconn* postgresOf(const QSqlDatabase& db)
{
    // Qt names the type after libpq's struct, pg_conn.
    return static_cast<PGconn*>(NativeHandle(db, {"pg_conn*", "PGconn*"}));
}

} // namespace

const SqlDialect& PostgresEngine::dialect() const
{
    static const PostgresDialect postgres;
    return postgres;
}

const SqlDialect& PostgresEngine::odbcDialect() const
{
    static const PostgresOdbcDialect throughOdbc;
    return throughOdbc;
}

QSqlDatabase PostgresEngine::addConnection(const QString& name, const DataSourceTarget& target,
                                           const ConnectionSetup& setup) const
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
    // program's error output. Compiling the run's simple statements to machine code would cost more time
    // than it saves.
    db.setConnectOptions(QStringLiteral("connect_timeout=%1;options='-c client_min_messages=warning -c jit=off'")
                             .arg(qMax(0, setup.connectionTimeout)));
    // Exact numbers: as doubles, distinct large numeric values would read alike and count as repeats.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    db.setUserName(setup.user);
    db.setPassword(setup.password);
    return db;
}

void PostgresEngine::prepareConnection(const QSqlDatabase& db, const DataSourceTarget&) const
{
    // Without synchronised scans or parallel workers, a plain scan reads a table in its stored order, so the
    // copy and its numbering keep the order of the chosen table's rows and "the first of each group" is the
    // first a reader of the table sees; through ODBC too. Set, not given as options, so that a statement
    // that says its order can take the server's own number of workers back (SET LOCAL ... TO DEFAULT).
    for (const char* setting :
         {"SET SESSION synchronize_seqscans = off", "SET SESSION max_parallel_workers_per_gather = 0"}) {
        QSqlQuery setup(db);
        RunStatement(setup, QString::fromLatin1(setting));
    }
    // The server's notices and warnings (a server shutting down says so before it goes) go to the statement
    // log instead of the terminal: what failed is told as the failure of a statement.
    if (PGconn* connection = postgresOf(db))
        Pq().PQsetNoticeProcessor(
            connection,
            [](void*, const char* message) { qCDebug(lcSql).noquote() << QString::fromUtf8(message).trimmed(); },
            nullptr);
}

std::shared_ptr<RowReader> PostgresEngine::openReader(const QSqlDatabase& db, const QString& query, bool readOnce) const
{
    // Only a read that is the one command in flight can be taken row by row from libpq.
    PGconn* connection = readOnce ? postgresOf(db) : nullptr;
    return connection ? OpenPostgresRowReader(connection, query) : nullptr;
}

std::function<void()> PostgresEngine::interrupter(const QSqlDatabase& db) const
{
    PGconn* connection = postgresOf(db);
    if (!connection)
        return {};
    // The cancel object is made here, on the connection's thread; PQcancel may then run on any thread.
    std::shared_ptr<PGcancel> cancel(Pq().PQgetCancel(connection), [](PGcancel* c) { Pq().PQfreeCancel(c); });
    if (!cancel)
        return {};
    return [cancel] {
        char reason[256];
        Pq().PQcancel(cancel.get(), reason, sizeof reason);
    };
}

bool PostgresEngine::copyIn(const QSqlDatabase& db, const QString& statement, const QByteArray& data) const
{
    PGconn* connection = postgresOf(db);
    if (!connection)
        return false;
    LogStatement(statement);
    const auto failure = [&](PGresult* result) {
        const QString text =
            QString::fromUtf8(result ? Pq().PQresultErrorMessage(result) : Pq().PQerrorMessage(connection));
        Pq().PQclear(result);
        while (PGresult* rest = Pq().PQgetResult(connection))
            Pq().PQclear(rest);
        ThrowStatementFailure(text.trimmed());
    };
    PGresult* started = Pq().PQexec(connection, statement.toUtf8().constData());
    if (Pq().PQresultStatus(started) != PGRES_COPY_IN)
        failure(started);
    Pq().PQclear(started);
    if (Pq().PQputCopyData(connection, data.constData(), int(data.size())) != 1 ||
        Pq().PQputCopyEnd(connection, nullptr) != 1)
        failure(nullptr);
    while (PGresult* result = Pq().PQgetResult(connection)) {
        if (Pq().PQresultStatus(result) != PGRES_COMMAND_OK)
            failure(result);
        Pq().PQclear(result);
    }
    return true;
}

int PostgresEngine::serverProcessId(const QSqlDatabase& db) const
{
    PGconn* connection = postgresOf(db);
    return connection ? Pq().PQbackendPID(connection) : 0;
}
