#include "db/connectioncontrol.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>

#include <libpq-fe.h>
#include <sqlite3.h>

#ifdef VERALLION_HAVE_ODBC
#include <sql.h>
#include <sqlext.h>
#endif

#include "db/rowreader.h"

namespace {

sqlite3* sqliteOf(const QSqlDatabase& db)
{
    return static_cast<sqlite3*>(NativeHandle(db, {"sqlite3*"}));
}

PGconn* postgresOf(const QSqlDatabase& db)
{
    return static_cast<PGconn*>(NativeHandle(db, {"pg_conn*", "PGconn*"}));
}

struct LockWait
{
    int timeoutMs;
    LockWaitObserver observer;
    QElapsedTimer waited;
};

// SQLite's busy handler: count is 0 at the first call of each wait.
int onBusy(void* context, int count)
{
    auto* wait = static_cast<LockWait*>(context);
    if (count == 0)
        wait->waited.start();
    const qint64 waited = wait->waited.elapsed();
    if (waited >= wait->timeoutMs || (wait->observer && !wait->observer(waited)))
        return 0;
    sqlite3_sleep(20);
    return 1;
}

} // namespace

void StatementSlot::set(void* statement)
{
    const std::lock_guard lock(m_mutex);
    m_statement = statement;
}

void StatementSlot::cancel()
{
    const std::lock_guard lock(m_mutex);
#ifdef VERALLION_HAVE_ODBC
    if (m_statement)
        SQLCancel(m_statement);
#endif
}

bool IsOdbc(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QODBC");
}

std::function<void()> MakeInterrupter(const QSqlDatabase& db, const std::shared_ptr<StatementSlot>& odbcSlot)
{
    if (sqlite3* connection = sqliteOf(db))
        return [connection] { sqlite3_interrupt(connection); };
    if (PGconn* connection = postgresOf(db)) {
        // The cancel object is made here, on the connection's thread; PQcancel may then run on any thread.
        std::shared_ptr<PGcancel> cancel(PQgetCancel(connection), [](PGcancel* c) { PQfreeCancel(c); });
        if (!cancel)
            return {};
        return [cancel] {
            char reason[256];
            PQcancel(cancel.get(), reason, sizeof reason);
        };
    }
    if (odbcSlot)
        return [odbcSlot] { odbcSlot->cancel(); };
    return {};
}

std::shared_ptr<void> WatchLockWaits(const QSqlDatabase& db, int timeoutMs, LockWaitObserver observer)
{
    sqlite3* connection = sqliteOf(db);
    if (!connection)
        return nullptr;
    // Replaces the handler of Qt's busy timeout, with the same limit.
    auto wait = std::make_shared<LockWait>(LockWait{timeoutMs, std::move(observer), {}});
    sqlite3_busy_handler(connection, onBusy, wait.get());
    return wait;
}

int ServerProcessId(const QSqlDatabase& db)
{
    PGconn* connection = postgresOf(db);
    return connection ? PQbackendPID(connection) : 0;
}

QString ExplainSqliteFailure(const QString& text, const QString& path)
{
    if (!path.isEmpty() && !QFileInfo::exists(path))
        return QStringLiteral("The database file %1 was moved or deleted while Verallion was using it.").arg(path);
    if (text.contains(QLatin1String("readonly database")))
        return QStringLiteral("Verallion cannot write to the database file %1: the file or its folder is read-only.")
            .arg(path);
    if (text.contains(QLatin1String("database or disk is full")))
        return QStringLiteral("The disk that holds the database file %1 is full.").arg(path);
    if (text.contains(QLatin1String("database is locked")))
        return QStringLiteral("Another program holds the database file %1 and did not let go of it in time.").arg(path);
    return text;
}
