/*
 * Opens SQLite files through Qt's QSQLITE driver, then reaches the native sqlite3 handle for what
 * Qt does not offer. addConnection builds a read-write file URI with a bounded busy timeout, and
 * prepareConnection proves the file is a database. watchLockWaits swaps in onBusy, which polls
 * every 20 ms until the limit passes or the observer says stop. defineKeyFunction and
 * defineExclusionFunction register connection functions whose state SQLite owns and frees through
 * the destructor passed to it. ExplainSqliteFailure turns SQLite's error text into the file-system
 * cause behind it.
 */
#include "db/sqlite/sqliteengine.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUrl>

#include "db/dberror.h"
#include "db/odbc/odbcdialects.h"
#include "db/rowreader.h"
#include "db/sqlite/sqlitedialect.h"
#include "db/sqlite/sqlitevalue.h"
#include "db/statements.h"

namespace {

// Absolute, so the existence checks test the same file however the location was written; empty
// when no location was given.
QString filePath(const DataSourceTarget& target)
{
    return target.location.isEmpty() ? QString() : QFileInfo(target.location).absoluteFilePath();
}

// Shared with onBusy through a raw pointer; it lives as long as the shared pointer that
// watchLockWaits returns.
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
    // Returning 0 makes SQLite give up and report the database as busy. With a 5000 ms limit, that
    // happens after about 250 sleeps of 20 ms, or earlier once the observer returns false.
    if (waited >= wait->timeoutMs || (wait->observer && !wait->observer(waited)))
        return 0;
    sqlite3_sleep(20);
    return 1;
}

// The identities of the rows set aside: a bit for each identity from the lowest to the highest where they
// lie close together (rowids mostly do), else the sorted list.
class IdentitySet
{
public:
    // The bitmap is chosen only when it needs no more 64-bit words than there are identities. For
    // {5, 7, 200}, the span is 196 and 196/64 = 3 is not above 3, so 4 words are used, and 200
    // sets bit 3 of word 3. For {1, 1000000}, 15625 words would be needed for 2 identities, so the
    // sorted list is kept.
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
        // Emptied so that a non-empty m_bits alone tells contains which form to search.
        m_sorted = {};
    }
    bool contains(qint64 identity) const
    {
        if (m_bits.empty())
            return std::binary_search(m_sorted.begin(), m_sorted.end(), identity);
        if (identity < m_low)
            return false;
        const quint64 offset = quint64(identity - m_low);
        // Offsets past the last word are outside the set.
        return offset / 64 < m_bits.size() && (m_bits[size_t(offset / 64)] >> (offset % 64)) & 1;
    }

private:
    std::vector<qint64> m_sorted;
    std::vector<quint64> m_bits;
    qint64 m_low = 0;
};

// Called by SQLite for each row with one argument, read as a 64-bit integer. A null argument
// therefore reads as 0.
void isExcluded(sqlite3_context* context, int, sqlite3_value** arguments)
{
    const auto* identities = static_cast<const IdentitySet*>(sqlite3_user_data(context));
    sqlite3_result_int(context, identities->contains(sqlite3_value_int64(arguments[0])) ? 1 : 0);
}

// values and key are reused from call to call, so a row costs no new allocation once they have
// grown.
struct KeyFunctionState
{
    KeyFunction keyOf;
    bool asText;
    std::vector<StoredValue> values;
    std::string key;
};

// Registered with -1 arguments, so it takes any number of columns. The values are views into
// SQLite's memory and are valid only during this call.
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
        state->keyOf(state->values, state->key);
    } catch (const std::exception& error) {
        // The exception becomes the statement's error rather than being thrown through SQLite's C
        // frames.
        sqlite3_result_error(context, error.what(), -1);
        return;
    }
    // SQLITE_TRANSIENT makes SQLite copy the key, because the next call overwrites state->key.
    if (state->asText)
        sqlite3_result_text64(context, state->key.data(), state->key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    else
        sqlite3_result_blob64(context, state->key.data(), state->key.size(), SQLITE_TRANSIENT);
}

} // namespace

sqlite3* SqliteHandle(const QSqlDatabase& db)
{
    return static_cast<sqlite3*>(NativeHandle(db, {"sqlite3*"}));
}

// Built once on first use and shared by every caller.
const SqlDialect& SqliteEngine::dialect() const
{
    static const SqliteDialect sqlite;
    return sqlite;
}

const SqlDialect& SqliteEngine::odbcDialect() const
{
    static const SqliteOdbcDialect throughOdbc;
    return throughOdbc;
}

QSqlDatabase SqliteEngine::addConnection(const QString& name, const DataSourceTarget& target,
                                         const ConnectionSetup& setup) const
{
    // Checked before opening, so a missing file gets this message rather than SQLite's own.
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

void SqliteEngine::prepareConnection(const QSqlDatabase& db, const DataSourceTarget&) const
{
    // SQLite opens any file; make sure it really is a database before calling the connection good.
    QSqlQuery probe(db);
    // Reading the schema fails with SQLite's error on a file that is not a database.
    RunStatement(probe, QStringLiteral("SELECT count(*) FROM sqlite_master"));
}

QString SqliteEngine::explainFailure(const QString& text, const DataSourceTarget& target) const
{
    // Through ODBC there is no file path to check, so the driver's text is kept.
    return target.odbc ? text : ExplainSqliteFailure(text, filePath(target));
}

void SqliteEngine::checkStillThere(const DataSourceTarget& target) const
{
    // SQLite goes on writing a moved or deleted file, where no one will find what it wrote.
    const QString path = filePath(target);
    if (!target.odbc && !path.isEmpty() && !QFileInfo::exists(path))
        throw DbError(ExplainSqliteFailure({}, path));
}

std::shared_ptr<RowReader> SqliteEngine::openReader(const QSqlDatabase& db, const QString& query, bool) const
{
    sqlite3* connection = SqliteHandle(db);
    // Null when the connection is not SQLite's. The readOnce flag is not used.
    return connection ? OpenSqliteRowReader(connection, query) : nullptr;
}

std::function<void()> SqliteEngine::interrupter(const QSqlDatabase& db) const
{
    sqlite3* connection = SqliteHandle(db);
    if (!connection)
        return {};
    // sqlite3_interrupt may be called from another thread, which is what this function is for.
    return [connection] { sqlite3_interrupt(connection); };
}

std::shared_ptr<void> SqliteEngine::watchLockWaits(const QSqlDatabase& db, int timeoutMs,
                                                   LockWaitObserver observer) const
{
    sqlite3* connection = SqliteHandle(db);
    if (!connection)
        return nullptr;
    // Replaces the handler of Qt's busy timeout, with the same limit.
    auto wait = std::make_shared<LockWait>(LockWait{timeoutMs, std::move(observer), {}});
    sqlite3_busy_handler(connection, onBusy, wait.get());
    // The caller keeps the LockWait alive by holding this pointer.
    return wait;
}

bool SqliteEngine::defineKeyFunction(const QSqlDatabase& db, const QString& name, KeyFunction keyOf, bool asText) const
{
    sqlite3* connection = SqliteHandle(db);
    if (!connection)
        return false;
    // Owned by SQLite from here on. SQLite calls the destructor if registration fails, and again
    // when the function is replaced or the connection closes.
    auto* state = new KeyFunctionState{std::move(keyOf), asText, {}, {}};
    const int result = sqlite3_create_function_v2(
        connection, name.toUtf8().constData(), -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, state,
        keyOfArguments, nullptr, nullptr, [](void* kept) { delete static_cast<KeyFunctionState*>(kept); });
    if (result != SQLITE_OK)
        ThrowStatementFailure(QString::fromUtf8(sqlite3_errmsg(connection)));
    return true;
}

bool SqliteEngine::defineExclusionFunction(const QSqlDatabase& db, const QString& name,
                                           std::vector<qint64> identities) const
{
    sqlite3* connection = SqliteHandle(db);
    if (!connection)
        return false;
    // SQLite keeps the set and deletes it when the function is defined anew or the connection closes.
    auto* set = new IdentitySet(std::move(identities));
    // Not marked deterministic, and takes exactly one argument, the row identity.
    const int result = sqlite3_create_function_v2(connection, name.toUtf8().constData(), 1,
                                                  SQLITE_UTF8 | SQLITE_DIRECTONLY, set, isExcluded, nullptr, nullptr,
                                                  [](void* kept) { delete static_cast<IdentitySet*>(kept); });
    if (result != SQLITE_OK)
        ThrowStatementFailure(QString::fromUtf8(sqlite3_errmsg(connection)));
    return true;
}

// The vanished file is tested first, since SQLite's text then names no clear cause. The rest match
// substrings of SQLite's messages.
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
