/*
 * Reaches past Qt's SQL drivers to the native SQLite, libpq and ODBC handles. This lets callers
 * cancel running statements from another thread, watch and limit SQLite lock waits, register
 * SQLite functions backed by C++ code, bulk-load PostgreSQL through COPY and explain SQLite file
 * errors. Most functions first ask for the native handle of their engine and return null, false, 0
 * or an empty function when the connection belongs to another engine. Objects given to SQLite or
 * libpq as callback context are owned either by SQLite's destructor callback or by a shared
 * pointer the caller keeps.
 */
#include "db/connectioncontrol.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <libpq-fe.h>

#ifdef VERALLION_HAVE_ODBC
#include <sql.h>
#include <sqlext.h>
#endif

#include "db/rowreader.h"
#include "db/sqlitevalue.h"
#include "db/statements.h"

namespace {

// The connection's sqlite3 handle when the driver's handle type is named sqlite3*; callers treat
// null as another engine.
sqlite3* sqliteOf(const QSqlDatabase& db)
{
    return static_cast<sqlite3*>(NativeHandle(db, {"sqlite3*"}));
}

// Either type name is accepted for the PostgreSQL handle; null makes callers fall through to the
// other engines.
PGconn* postgresOf(const QSqlDatabase& db)
{
    return static_cast<PGconn*>(NativeHandle(db, {"pg_conn*", "PGconn*"}));
}

// Context of one SQLite busy handler: the limit, the observer and a clock restarted at the first
// call of each lock wait.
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
    // Returning 0 makes SQLite give up and report the lock as busy, and a false from the observer
    // ends the wait early. Example: with a 5000 ms limit, the wait ends after roughly 250 pauses
    // of 20 ms.
    if (waited >= wait->timeoutMs || (wait->observer && !wait->observer(waited)))
        return 0;
    // Non-zero asks SQLite to try again after this pause, so the observer hears about the wait
    // roughly fifty times a second.
    sqlite3_sleep(20);
    return 1;
}

} // namespace

void StatementSlot::set(void* statement)
{
    // The shared mutex makes set and clear wait for a cancel in progress, so cancel never sees the
    // handle swapped under it.
    const std::lock_guard lock(m_mutex);
    m_statement = statement;
}

void StatementSlot::cancel()
{
    const std::lock_guard lock(m_mutex);
#ifdef VERALLION_HAVE_ODBC
    // Without ODBC support compiled in, cancel does nothing.
    if (m_statement)
        SQLCancel(m_statement);
#endif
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
    // A closed connection or a driver other than ODBC gives no name.
    if (!handle.isValid() || !db.isOpen())
        return {};
    SQLHDBC connection = *static_cast<const SQLHDBC*>(handle.constData());
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    // SQL_SUCCEEDED also accepts success with information, such as a truncated name; length then
    // holds the full length, hence the clamp to 255 bytes below.
    if (!SQL_SUCCEEDED(SQLGetInfo(connection, SQL_DBMS_NAME, name, SQLSMALLINT(sizeof name), &length)))
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(name), qMin<qsizetype>(length, sizeof name - 1));
#else
    Q_UNUSED(db);
    return {};
#endif
}

std::function<void()> MakeInterrupter(const QSqlDatabase& db, const std::shared_ptr<StatementSlot>& odbcSlot)
{
    // sqlite3_interrupt may be called from any thread and makes the running statement fail as
    // interrupted.
    if (sqlite3* connection = sqliteOf(db))
        return [connection] { sqlite3_interrupt(connection); };
    if (PGconn* connection = postgresOf(db)) {
        // The cancel object is made here, on the connection's thread; PQcancel may then run on any thread.
        std::shared_ptr<PGcancel> cancel(PQgetCancel(connection), [](PGcancel* c) { PQfreeCancel(c); });
        if (!cancel)
            return {};
        return [cancel] {
            // PQcancel writes the reason for a failed request here; the reason is not read.
            char reason[256];
            PQcancel(cancel.get(), reason, sizeof reason);
        };
    }
    // ODBC statements can only be cancelled through the slot that the caller fills around each
    // execution; without a slot there is no interrupter.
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
    // SQLite only gets a raw pointer, so the LockWait lives only as long as the caller keeps the
    // returned pointer. Setting a busy handler also removes the busy timeout that Qt set.
    sqlite3_busy_handler(connection, onBusy, wait.get());
    return wait;
}

namespace {

// The identities of the rows set aside: a bit for each identity from the lowest to the highest where they
// lie close together (rowids mostly do), else the sorted list.
class IdentitySet
{
public:
    // Bits are used when the span from lowest to highest needs no more 64-bit words than there are
    // identities. Example: {5, 7, 200} spans 196, and 196/64 = 3 is not above 3, so four words are
    // filled and 200 sets bit 3 of word 3. For {0, 1000000} the sorted list stays.
    explicit IdentitySet(std::vector<qint64> identities) : m_sorted(std::move(identities))
    {
        std::sort(m_sorted.begin(), m_sorted.end());
        if (m_sorted.empty())
            return;
        m_low = m_sorted.front();
        const quint64 span = quint64(m_sorted.back() - m_low) + 1;
        if (span / 64 > m_sorted.size())
            return;
        m_bits.assign(size_t(span / 64 + 1), 0);
        for (const qint64 identity : m_sorted)
            m_bits[size_t(quint64(identity - m_low) / 64)] |= quint64(1) << (quint64(identity - m_low) % 64);
        // Once the bits are filled the list is released; an empty m_bits is what tells contains to
        // search the list instead.
        m_sorted = {};
    }
    bool contains(qint64 identity) const
    {
        if (m_bits.empty())
            return std::binary_search(m_sorted.begin(), m_sorted.end(), identity);
        // Values below the lowest identity would wrap around to a huge offset, so they are
        // rejected first.
        if (identity < m_low)
            return false;
        const quint64 offset = quint64(identity - m_low);
        return offset / 64 < m_bits.size() && (m_bits[size_t(offset / 64)] >> (offset % 64)) & 1;
    }

private:
    std::vector<qint64> m_sorted;
    std::vector<quint64> m_bits;
    qint64 m_low = 0;
};

// SQL side of DefineExclusionFunction: reads its one argument as a 64-bit integer and answers 1 or
// 0 from the set.
void isExcluded(sqlite3_context* context, int, sqlite3_value** arguments)
{
    const auto* identities = static_cast<const IdentitySet*>(sqlite3_user_data(context));
    sqlite3_result_int(context, identities->contains(sqlite3_value_int64(arguments[0])) ? 1 : 0);
}

} // namespace

// State SQLite keeps for the function; values and key are reused from call to call, so their
// storage is not reallocated for each row.
struct KeyFunctionState
{
    KeyFunction keyOf;
    bool asText;
    std::vector<StoredValue> values;
    std::string key;
};

void keyOfArguments(sqlite3_context* context, int count, sqlite3_value** arguments)
{
    auto* state = static_cast<KeyFunctionState*>(sqlite3_user_data(context));
    state->values.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        sqlite3_value* value = arguments[i];
        StoredValue& to = state->values[size_t(i)];
        ReadSqliteValue(value, to);
    }
    try {
        // Exceptions must not cross SQLite's C frames, so any std::exception becomes an SQL error
        // carrying its text.
        state->keyOf(state->values, state->key);
    } catch (const std::exception& error) {
        sqlite3_result_error(context, error.what(), -1);
        return;
    }
    // SQLITE_TRANSIENT makes SQLite copy the key, because the next call overwrites this buffer.
    if (state->asText)
        sqlite3_result_text64(context, state->key.data(), state->key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    else
        sqlite3_result_blob64(context, state->key.data(), state->key.size(), SQLITE_TRANSIENT);
}

bool DefineKeyFunction(const QSqlDatabase& db, const QString& name, KeyFunction keyOf, bool asText)
{
    sqlite3* connection = sqliteOf(db);
    if (!connection)
        return false;
    auto* state = new KeyFunctionState{std::move(keyOf), asText, {}, {}};
    // -1 accepts any number of arguments; DIRECTONLY keeps the function out of triggers and views.
    const int result = sqlite3_create_function_v2(
        connection, name.toUtf8().constData(), -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, state,
        keyOfArguments, nullptr, nullptr, [](void* kept) { delete static_cast<KeyFunctionState*>(kept); });
    if (result != SQLITE_OK)
        ThrowStatementFailure(QString::fromUtf8(sqlite3_errmsg(connection)));
    return true;
}

bool DefineExclusionFunction(const QSqlDatabase& db, const QString& name, std::vector<qint64> identities)
{
    sqlite3* connection = sqliteOf(db);
    if (!connection)
        return false;
    // SQLite keeps the set and deletes it when the function is defined anew or the connection closes.
    auto* set = new IdentitySet(std::move(identities));
    const int result = sqlite3_create_function_v2(connection, name.toUtf8().constData(), 1,
                                                  SQLITE_UTF8 | SQLITE_DIRECTONLY, set, isExcluded, nullptr, nullptr,
                                                  [](void* kept) { delete static_cast<IdentitySet*>(kept); });
    if (result != SQLITE_OK)
        ThrowStatementFailure(QString::fromUtf8(sqlite3_errmsg(connection)));
    return true;
}

bool CopyIn(const QSqlDatabase& db, const QString& statement, const QByteArray& data)
{
    PGconn* connection = postgresOf(db);
    if (!connection)
        return false;
    LogStatement(statement);
    // Takes the result's message, or the connection's when there is no result, then drains every
    // pending result before reporting the failure.
    const auto failure = [&](PGresult* result) {
        const QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection));
        PQclear(result);
        while (PGresult* rest = PQgetResult(connection))
            PQclear(rest);
        ThrowStatementFailure(text.trimmed());
    };
    PGresult* started = PQexec(connection, statement.toUtf8().constData());
    // The server must answer a COPY FROM STDIN by waiting for data; any other status means the
    // statement itself failed.
    if (PQresultStatus(started) != PGRES_COPY_IN)
        failure(started);
    PQclear(started);
    // Both calls return 1 on success; a null error message to PQputCopyEnd ends the copy normally
    // instead of aborting it.
    if (PQputCopyData(connection, data.constData(), int(data.size())) != 1 || PQputCopyEnd(connection, nullptr) != 1)
        failure(nullptr);
    // The server's verdict on the loaded rows arrives as further results, read until PQgetResult
    // gives null.
    while (PGresult* result = PQgetResult(connection)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            failure(result);
        PQclear(result);
    }
    return true;
}

void LogServerNotices(const QSqlDatabase& db)
{
    // Replaces libpq's default processor, which prints notices to standard error, with a debug
    // message in the lcSql category.
    if (PGconn* connection = postgresOf(db))
        PQsetNoticeProcessor(
            connection,
            [](void*, const char* message) { qCDebug(lcSql).noquote() << QString::fromUtf8(message).trimmed(); },
            nullptr);
}

int ServerProcessId(const QSqlDatabase& db)
{
    PGconn* connection = postgresOf(db);
    return connection ? PQbackendPID(connection) : 0;
}

QString ExplainSqliteFailure(const QString& text, const QString& path)
{
    // A vanished file is checked first, so it is reported as such whatever SQLite's text says; an
    // empty path skips this check.
    if (!path.isEmpty() && !QFileInfo::exists(path))
        return QStringLiteral("The database file %1 was moved or deleted while Verallion was using it.").arg(path);
    // The remaining cases match SQLite's own error texts by substring.
    if (text.contains(QLatin1String("readonly database")))
        return QStringLiteral("Verallion cannot write to the database file %1: the file or its folder is read-only.")
            .arg(path);
    if (text.contains(QLatin1String("database or disk is full")))
        return QStringLiteral("The disk that holds the database file %1 is full.").arg(path);
    if (text.contains(QLatin1String("database is locked")))
        return QStringLiteral("Another program holds the database file %1 and did not let go of it in time.").arg(path);
    return text;
}
