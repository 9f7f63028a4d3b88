#include "dbsession.h"

#include <cstdlib>
#include <vector>

#include <QAtomicInteger>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include "connectionstring.h"
#include "resultmodel.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#ifdef VERALLION_HAVE_ODBC
#include <sql.h>
#include <sqlext.h>
#endif

Q_LOGGING_CATEGORY(lcSql, "verallion.sql", QtInfoMsg)

namespace {

const QString kSqlitePrefix = QStringLiteral("sqlite:");
const QStringList kPostgresPrefixes = {QStringLiteral("postgresql://"), QStringLiteral("postgres://")};
constexpr int kPostgresDefaultPort = 5432;

QString errorText(const QSqlError& error, const QString& fallback)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? fallback : text;
}

QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("verallion-%1").arg(++counter);
}

bool looksLikeQuery(const QString& statement)
{
    const QString head = statement.trimmed().left(6).toLower();
    return head.startsWith(QLatin1String("select")) || head.startsWith(QLatin1String("with"));
}

void logStatement(const QString& statement)
{
    qCDebug(lcSql).noquote() << statement;
}

[[noreturn]] void throwFailure(const QString& text)
{
    qCDebug(lcSql).noquote() << "  failed:" << text;
    throw DbError(text);
}

// A query of the embedded engine read straight from SQLite, on the connection Qt opened: Qt's own reading
// copies every value twice and costs more than SQLite's, which matters for a million keys.
struct NativeStatement
{
    sqlite3_stmt* stmt = nullptr;

    NativeStatement() = default;
    NativeStatement(const NativeStatement&) = delete;
    NativeStatement& operator=(const NativeStatement&) = delete;
    ~NativeStatement() { finalize(); }
    void finalize()
    {
        if (stmt)
            sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    // Moves to the next row; false at the end. Throws DbError with SQLite's text.
    bool step()
    {
        const int result = sqlite3_step(stmt);
        if (result == SQLITE_ROW)
            return true;
        if (result == SQLITE_DONE)
            return false;
        throwFailure(stmt ? QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)))
                          : QStringLiteral("The result set is not open."));
    }
    // As Qt's SQLite driver gives it: integers as qlonglong, reals as double, null as a null value.
    QVariant value(int index) const
    {
        switch (sqlite3_column_type(stmt, index)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(stmt, index)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt, index));
        case SQLITE_TEXT: {
            const auto* text = static_cast<const QChar*>(sqlite3_column_text16(stmt, index));
            return QVariant(QString(text, sqlite3_column_bytes16(stmt, index) / 2));
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, index));
            return QVariant(QByteArray(bytes, sqlite3_column_bytes(stmt, index)));
        }
        default:
            return QVariant();
        }
    }
};

// The SQLite connection under a Qt connection of the QSQLITE driver; null for any other.
sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// A query of PostgreSQL read straight from libpq on the connection Qt opened, one row at a time: Qt's
// driver turns every value into a QVariant of its own and costs twice as much for a million keys. Values
// come as the server's text forms; start() must be the only command in flight on the connection.
struct NativePgRead
{
    PGconn* conn = nullptr; // while rows may still come
    PGresult* row = nullptr;
    int fieldCount = 0;
    // Set when the read was given up for another statement on the same connection.
    bool abandoned = false;

    NativePgRead() = default;
    NativePgRead(const NativePgRead&) = delete;
    NativePgRead& operator=(const NativePgRead&) = delete;
    ~NativePgRead() { finish(); }

    void start(PGconn* connection, const QString& query)
    {
        const QByteArray text = query.toUtf8();
        if (!PQsendQuery(connection, text.constData()))
            throwFailure(QString::fromUtf8(PQerrorMessage(connection)).trimmed());
        conn = connection;
        PQsetSingleRowMode(conn);
    }
    // The next row; false at the end of the rows. Throws DbError when the server reports a failure.
    bool step()
    {
        clearRow();
        if (!conn)
            return false;
        PGresult* result = PQgetResult(conn);
        if (!result) {
            conn = nullptr;
            return false;
        }
        switch (PQresultStatus(result)) {
        case PGRES_SINGLE_TUPLE:
            row = result;
            fieldCount = PQnfields(row);
            return true;
        case PGRES_TUPLES_OK: // the end, which still tells the columns of an empty result
            fieldCount = PQnfields(result);
            PQclear(result);
            drain();
            return false;
        default: {
            const QString text = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            PQclear(result);
            drain();
            throwFailure(text.isEmpty() ? QStringLiteral("Reading the next row failed.") : text);
        }
        }
    }
    bool isNull(int index) const { return PQgetisnull(row, 0, index); }
    QByteArrayView bytes(int index) const { return {PQgetvalue(row, 0, index), PQgetlength(row, 0, index)}; }
    QVariant value(int index) const
    {
        if (isNull(index))
            return {};
        switch (PQftype(row, index)) {
        case 20: // int8
        case 21: // int2
        case 23: // int4
            return QVariant(qlonglong(std::strtoll(PQgetvalue(row, 0, index), nullptr, 10)));
        default:
            return QVariant(QString::fromUtf8(bytes(index)));
        }
    }
    // Ends the read early: the server stops sending and what it sent is thrown away, so the connection
    // can take the next command.
    void finish()
    {
        clearRow();
        if (!conn)
            return;
        if (PGcancel* cancel = PQgetCancel(conn)) {
            char reason[256];
            PQcancel(cancel, reason, sizeof reason);
            PQfreeCancel(cancel);
        }
        drain();
    }
    // The connection is closing: nothing more may be asked of it.
    void forget()
    {
        clearRow();
        conn = nullptr;
    }

private:
    void clearRow()
    {
        if (row)
            PQclear(row);
        row = nullptr;
    }
    void drain()
    {
        while (PGresult* rest = PQgetResult(conn))
            PQclear(rest);
        conn = nullptr;
    }
};

// The libpq connection under a Qt connection of the QPSQL driver; null for any other.
PGconn* postgresHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the type after libpq's struct, pg_conn.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

// ODBC attribute values with ";" or braces must be braced, with "}" doubled.
QString odbcValue(const QString& value)
{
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
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[512];
    SQLCHAR attributes[2048];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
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

DataSourceTarget ParseDataSource(const QString& dataSource)
{
    DataSourceTarget target;
    target.location = dataSource;
    if (dataSource.startsWith(kSqlitePrefix, Qt::CaseInsensitive)) {
        target.engine = DbEngine::Sqlite;
        target.location = dataSource.mid(kSqlitePrefix.size());
        return target;
    }
    for (const QString& prefix : kPostgresPrefixes) {
        if (!dataSource.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        target.engine = DbEngine::PostgreSql;
        const QUrl url(dataSource.trimmed(), QUrl::StrictMode);
        if (url.isValid()) {
            target.host = url.host(QUrl::FullyDecoded);
            target.port = url.port(kPostgresDefaultPort);
            target.database = url.path(QUrl::FullyDecoded).mid(1);
        }
        return target;
    }
    return target;
}

// ---------------------------------------------------------------------------------------------------

struct DbSession::Impl
{
    QString name = nextConnectionName();
    int cursorLocation = adUseServer;
    int commandTimeout = 30;
    int connectionTimeout = 15;
    bool open = false;
    DbEngine engine = DbEngine::Oracle;
    // The statements that result sets read straight from SQLite: finalized before the connection closes,
    // which SQLite refuses while any is left.
    std::vector<std::weak_ptr<NativeStatement>> nativeStatements;
    // A PostgreSQL read in flight holds the connection until its last row: it is ended before any other
    // statement, and forgotten when the connection closes.
    std::weak_ptr<NativePgRead> pgRead;

    ~Impl()
    {
        finalizeNativeStatements();
        if (!QSqlDatabase::contains(name))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QSqlDatabase database() const { return QSqlDatabase::database(name, false); }
    void requireOpen() const
    {
        if (!open)
            throw DbError(QStringLiteral("The database connection is not open."));
    }
    void settlePgRead()
    {
        if (const auto read = pgRead.lock(); read && read->conn) {
            read->finish();
            read->abandoned = true;
        }
        pgRead.reset();
    }
    void finalizeNativeStatements()
    {
        if (const auto read = pgRead.lock())
            read->forget();
        pgRead.reset();
        for (const std::weak_ptr<NativeStatement>& statement : nativeStatements) {
            if (const auto alive = statement.lock())
                alive->finalize();
        }
        nativeStatements.clear();
    }
    void keepNativeStatement(const std::shared_ptr<NativeStatement>& statement)
    {
        std::erase_if(nativeStatements, [](const auto& known) { return known.expired(); });
        nativeStatements.push_back(statement);
    }
};

DbSession::DbSession() : d(std::make_shared<Impl>()) {}

void DbSession::setCursorLocation(int location)
{
    d->cursorLocation = location;
}
int DbSession::CursorLocation() const
{
    return d->cursorLocation;
}
void DbSession::setCommandTimeout(int seconds)
{
    d->commandTimeout = seconds;
}
int DbSession::CommandTimeout() const
{
    return d->commandTimeout;
}
void DbSession::setConnectionTimeout(int seconds)
{
    d->connectionTimeout = seconds;
}
int DbSession::ConnectionTimeout() const
{
    return d->connectionTimeout;
}

bool DbSession::isOpen() const
{
    return d->open;
}

const SqlDialect& DbSession::dialect() const
{
    d->requireOpen();
    return SqlDialect::forEngine(d->engine);
}

void DbSession::Open(const QString& connectionString)
{
    if (d->open)
        throw DbError(QStringLiteral("The database connection is already open."));
    const QMap<QString, QString> attributes = ParseConnectionString(connectionString);
    const DataSourceTarget target = ParseDataSource(attributes.value(QStringLiteral("data source")));
    const QString user = attributes.value(QStringLiteral("user id"));
    const QString password = attributes.value(QStringLiteral("password"));

    if (QSqlDatabase::contains(d->name))
        QSqlDatabase::removeDatabase(d->name);

    QSqlDatabase db;
    if (target.engine == DbEngine::Sqlite) {
        if (target.location.isEmpty())
            throw DbError(QStringLiteral("No SQLite database file was given after \"sqlite:\"."));
        const QFileInfo file(target.location);
        if (!file.isFile())
            throw DbError(QStringLiteral("The SQLite database file %1 does not exist.").arg(target.location));
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d->name);
        // mode=rw: a mistyped path must fail, never create an empty database.
        db.setDatabaseName(QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?mode=rw"));
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(qBound(1, d->commandTimeout, 60) * 1000));
    } else if (target.engine == DbEngine::PostgreSql) {
        if (target.host.isEmpty() || target.database.isEmpty() || target.database.contains(u'/'))
            throw DbError(QStringLiteral("The PostgreSQL address %1 is not complete: enter it as "
                                         "postgresql://host:port/database (the port may be left out).")
                              .arg(target.location));
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            throw DbError(QStringLiteral("The Qt PostgreSQL driver (qsqlpsql) is not installed. Install it "
                                         "(Debian: libqt6sql6-psql), then try again."));
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), d->name);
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
                                 .arg(qMax(0, d->connectionTimeout)));
        // Exact numbers: as doubles, distinct large numeric values would read alike and count as repeats.
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        db.setUserName(user);
        db.setPassword(password);
    } else {
        const OracleDriverChoice choice =
            ChooseOracleDriver(QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")), InstalledOdbcDrivers());
        if (choice.qtDriver.isEmpty())
            throw DbError(NoOracleClientDescription());
        db = QSqlDatabase::addDatabase(choice.qtDriver, d->name);
        if (choice.qtDriver == QLatin1String("QODBC")) {
            db.setDatabaseName(
                QStringLiteral("DRIVER={%1};DBQ=%2;").arg(choice.odbcDriver, odbcValue(target.location)));
            db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(d->connectionTimeout));
        } else {
            db.setDatabaseName(target.location);
        }
        db.setUserName(user);
        db.setPassword(password);
        // NUMBER values as exact text: as doubles, distinct large numbers would read alike.
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    }

    if (!db.open()) {
        const QString text = errorText(db.lastError(), QStringLiteral("Could not connect to the database."));
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(d->name);
        throw DbError(text);
    }
    d->engine = target.engine;
    d->open = true;

    if (target.engine == DbEngine::Sqlite) {
        // SQLite opens any file; make sure it really is a database before calling the connection good.
        try {
            QSqlQuery probe(db);
            runStatement(probe, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        } catch (const DbError&) {
            Close();
            throw;
        }
    }
}

DbResultSet DbSession::Execute(const QString& statement)
{
    d->requireOpen();
    if (looksLikeQuery(statement)) {
        DbResultSet result;
        result.Open(statement, *this);
        return result;
    }
    settleNativeReads();
    QSqlQuery query(d->database());
    runStatement(query, statement);
    return {};
}

QSqlDatabase DbSession::database() const
{
    return d->database();
}

void DbSession::settleNativeReads() const
{
    d->settlePgRead();
}

void DbSession::Close()
{
    if (!d->open)
        return;
    d->open = false;
    d->finalizeNativeStatements();
    QSqlDatabase db = d->database();
    db.close();
}

void DbSession::runStatement(QSqlQuery& query, const QString& statement)
{
    logStatement(statement);
    if (!query.exec(statement))
        throwFailure(errorText(query.lastError(), QStringLiteral("The database did not accept the statement.")));
}

// ---------------------------------------------------------------------------------------------------

struct DbResultSet::Impl
{
    DbSession session;
    QString source;
    std::unique_ptr<QSqlQuery> query;
    std::shared_ptr<NativeStatement> native; // instead of query, for the embedded engine
    std::shared_ptr<NativePgRead> pg;        // instead of query, for PostgreSQL when read once
    bool readOnce = false;
    int recordCount = 0;
    bool atEnd = true;
    int fieldCount = 0;

    bool isOpen() const { return query || (native && native->stmt) || pg; }
    void requireOpen() const
    {
        if (!isOpen())
            throw DbError(QStringLiteral("The result set is not open."));
        if (pg && pg->abandoned)
            throw DbError(QStringLiteral("The rows of this result were given up when another statement ran on "
                                         "the same connection."));
    }
    void requireRow() const
    {
        requireOpen();
        if (atEnd)
            throw DbError(QStringLiteral("There is no current row: the end of the rows has been reached."));
    }
};

DbResultSet::DbResultSet() : d(std::make_shared<Impl>()) {}

void DbResultSet::Open(const QString& source, const DbSession& activeConnection, int, int)
{
    activeConnection.d->requireOpen();
    Close();
    activeConnection.d->settlePgRead();
    const SqlDialect& dialect = activeConnection.dialect();
    const QSqlDatabase db = activeConnection.d->database();

    // The count is taken first so that it is exact before the first row is read, without holding
    // every row in memory.
    qint64 count = 0;
    {
        QSqlQuery countQuery(db);
        countQuery.setForwardOnly(true);
        DbSession::runStatement(countQuery, dialect.countRows(source));
        if (countQuery.next())
            count = countQuery.value(0).toLongLong();
    }
    if (count > std::numeric_limits<int>::max())
        throw DbError(QStringLiteral("The result holds more rows (%1) than can be counted.").arg(count));

    if (sqlite3* connection = sqliteHandle(db)) {
        auto native = std::make_shared<NativeStatement>();
        logStatement(source);
        if (sqlite3_prepare16_v2(connection, source.utf16(), int(source.size() * sizeof(char16_t)), &native->stmt,
                                 nullptr) != SQLITE_OK)
            throwFailure(QString::fromUtf8(sqlite3_errmsg(connection)));
        const bool atEnd = !native->step();
        activeConnection.d->keepNativeStatement(native);
        d->fieldCount = sqlite3_column_count(native->stmt);
        d->atEnd = atEnd;
        d->native = std::move(native);
    } else if (PGconn* connection = d->readOnce ? postgresHandle(db) : nullptr) {
        auto pg = std::make_shared<NativePgRead>();
        logStatement(source);
        pg->start(connection, source);
        activeConnection.d->pgRead = pg;
        d->atEnd = !pg->step();
        d->fieldCount = pg->fieldCount;
        d->pg = std::move(pg);
    } else {
        auto query = std::make_unique<QSqlQuery>(db);
        query->setForwardOnly(true);
        DbSession::runStatement(*query, source);
        d->fieldCount = query->record().count();
        d->atEnd = !query->next();
        d->query = std::move(query);
    }
    d->session = activeConnection;
    d->source = source;
    d->recordCount = int(count);
}

int DbResultSet::RecordCount() const
{
    d->requireOpen();
    return d->recordCount;
}

bool DbResultSet::Eof() const
{
    d->requireOpen();
    return d->atEnd;
}

void DbResultSet::MoveNext()
{
    d->requireRow();
    if (d->native) {
        d->atEnd = !d->native->step();
        return;
    }
    if (d->pg) {
        d->atEnd = !d->pg->step();
        return;
    }
    d->atEnd = !d->query->next();
    if (d->atEnd && d->query->lastError().isValid())
        throw DbError(errorText(d->query->lastError(), QStringLiteral("Reading the next row failed.")));
}

void DbResultSet::Close()
{
    if (!d->query && !d->native && !d->pg)
        return;
    if (d->query)
        d->query->finish();
    d->query.reset();
    d->native.reset();
    d->pg.reset();
    d->atEnd = true;
    d->recordCount = 0;
    d->fieldCount = 0;
}

void DbResultSet::setReadOnce(bool readOnce)
{
    d->readOnce = readOnce;
}

bool DbResultSet::isOpen() const
{
    return d->isOpen();
}

bool DbResultSet::FieldBytes(int index, QByteArrayView& bytes) const
{
    d->requireRow();
    if (d->pg) {
        if (index < 0 || index >= d->fieldCount || d->pg->isNull(index))
            return false;
        bytes = d->pg->bytes(index);
        return true;
    }
    if (!d->native || index < 0 || index >= d->fieldCount || sqlite3_column_type(d->native->stmt, index) != SQLITE_BLOB)
        return false;
    // The pointer first, then the size: SQLite's documented order.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(d->native->stmt, index));
    bytes = QByteArrayView(data, sqlite3_column_bytes(d->native->stmt, index));
    return true;
}

std::unique_ptr<ResultModel> DbResultSet::DataSource() const
{
    d->requireOpen();
    return std::make_unique<ResultModel>(d->session, d->source);
}

int DbFields::count() const
{
    m_owner.d->requireOpen();
    return m_owner.d->fieldCount;
}

DbField DbFields::operator[](int index) const
{
    m_owner.d->requireRow();
    if (index < 0 || index >= m_owner.d->fieldCount)
        throw DbError(QStringLiteral("The result has no column number %1.").arg(index));
    if (m_owner.d->native)
        return DbField(m_owner.d->native->value(index));
    if (m_owner.d->pg)
        return DbField(m_owner.d->pg->value(index));
    return DbField(m_owner.d->query->value(index));
}
