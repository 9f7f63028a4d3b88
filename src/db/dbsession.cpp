/*
 * Holds one named Qt database connection, with the engine and dialect chosen for it, in the manner
 * of an ADO connection. Open parses the connection string and picks the engine from the Data
 * Source, or through ODBC from the driver's own name. It opens the Qt connection and lets the
 * engine prepare it and supply the dialect; most other calls require the session to be open.
 * Statements that look like queries become DbResultSets; others run directly. Readers of result
 * sets are followed weakly: they are told to yield the connection before other work runs on it,
 * and detached on Close.
 */
#include "db/dbsession.h"

#include <optional>
#include <vector>

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "db/connectionstring.h"
#include "db/dbresultset.h"
#include "db/engine.h"
#include "db/odbc/odbcroute.h"
#include "db/odbc/statementslot.h"
#include "db/rowreader.h"
#include "db/statements.h"

namespace {

QString nextConnectionName()
{
    // Qt keys connections by name, so each session takes the next number from a process-wide
    // atomic counter; the third session made is "verallion-3".
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("verallion-%1").arg(++counter);
}

bool looksLikeQuery(const QString& statement)
{
    // Only the first six characters after leading blanks are looked at, lower-cased, so "  With t
    // AS (...)" counts as a query; anything else runs as a statement that gives no rows.
    const QString head = statement.trimmed().left(6).toLower();
    return head.startsWith(QLatin1String("select")) || head.startsWith(QLatin1String("with"));
}

} // namespace

struct DbSession::Impl
{
    QString name = nextConnectionName();
    int cursorLocation = adUseServer;
    int commandTimeout = 30;
    int connectionTimeout = 15;
    bool open = false;
    const EngineDriver* engine = nullptr;     // the engine reached, once open
    const SqlDialect* dialect = nullptr;      // its statements for this connection, once open
    DataSourceTarget target;                  // what the Data Source named
    std::optional<QString> schema;            // the schema of the listed tables, once asked
    std::shared_ptr<void> lockWatch;          // outlives the connection's statements
    std::function<bool(qint64)> lockObserver; // asked during lock waits from the connection's first read on
    std::shared_ptr<StatementSlot> odbcSlot;  // the ODBC statement under way, for Cancel
    // The readers of the connection's result sets, followed weakly: each goes with its result set.
    std::vector<std::weak_ptr<RowReader>> readers;

    // Runs when the last copy of the session goes. The QSqlDatabase handle lives in its own block
    // so that it is gone before removeDatabase, which expects no handle still in use.
    ~Impl()
    {
        detachReaders();
        if (!QSqlDatabase::contains(name))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    void requireOpen() const
    {
        if (!open)
            throw DbError(QStringLiteral("The database connection is not open."));
    }
    void follow(const std::shared_ptr<RowReader>& reader)
    {
        // Expired entries are dropped on each new reader, so the list does not grow with every
        // result set.
        std::erase_if(readers, [](const auto& known) { return known.expired(); });
        readers.push_back(reader);
    }
    void yieldReaders()
    {
        for (const std::weak_ptr<RowReader>& known : readers) {
            if (const auto reader = known.lock())
                reader->yieldConnection();
        }
    }
    void detachReaders()
    {
        for (const std::weak_ptr<RowReader>& known : readers) {
            if (const auto reader = known.lock())
                reader->detach();
        }
        readers.clear();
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
    return *d->dialect;
}

TableName DbSession::table(const QString& name) const
{
    const SqlDialect& sql = dialect();
    // The schema is asked once and cached until Close; the query's result set is not counted, so
    // it stays one statement. An empty answer gives an empty schema.
    if (!d->schema) {
        QString schema = sql.defaultSchema();
        if (const QString query = sql.schemaQuery(); !query.isEmpty()) {
            DbResultSet found;
            found.setCounted(false);
            found.Open(query, *this);
            schema = found.Eof() ? QString() : found.Fields(0).Value().toString();
        }
        d->schema = schema;
    }
    return {*d->schema, name};
}

void DbSession::Open(const QString& connectionString)
{
    if (d->open)
        throw DbError(QStringLiteral("The database connection is already open."));
    const QMap<QString, QString> attributes = ParseConnectionString(connectionString);
    const DataSourceTarget target = ParseDataSource(attributes.value(QStringLiteral("data source")));
    const ConnectionSetup setup{attributes.value(QStringLiteral("user id")),
                                attributes.value(QStringLiteral("password")), d->commandTimeout, d->connectionTimeout};

    // A name left registered by an earlier Open and Close is removed before a new connection is
    // added under it.
    if (QSqlDatabase::contains(d->name))
        QSqlDatabase::removeDatabase(d->name);
    QSqlDatabase db = target.odbc ? AddOdbcConnection(d->name, target, setup)
                                  : EngineFor(target.engine).addConnection(d->name, target, setup);
    if (!db.open()) {
        const QString text = DriverErrorText(db.lastError(), QStringLiteral("Could not connect to the database."));
        // The handle is emptied before removeDatabase so that no copy of the connection is still
        // in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(d->name);
        throw DbError(text);
    }
    // Through ODBC, asked of the driver itself: Qt's own guess (dbmsType) knows no SQLite behind it.
    d->engine = target.odbc ? &EngineOfDbmsName(OdbcDbmsName(db)) : &EngineFor(target.engine);
    d->target = target;
    d->open = true;
    // Only ODBC connections get a slot; interrupter cancels through it instead of asking the
    // engine.
    d->odbcSlot = IsOdbc(db) ? std::make_shared<StatementSlot>() : nullptr;
    // The first read may already wait for another program's lock: that wait is shown and ends on Cancel like
    // any other.
    if (d->lockObserver)
        d->lockWatch = d->engine->watchLockWaits(db, qBound(1, d->commandTimeout, 60) * 1000, d->lockObserver);
    try {
        d->engine->prepareConnection(db, target);
        d->dialect = &d->engine->dialectOf(db, target);
    } catch (const DbError& error) {
        // open is already true here, so Close really closes the connection before the engine's
        // wording of the failure is thrown.
        const QString text = d->engine->explainFailure(error.description(), target);
        Close();
        throw DbError(text);
    }
}

DbResultSet DbSession::Execute(const QString& statement, qint64* recordsAffected)
{
    d->requireOpen();
    if (recordsAffected)
        *recordsAffected = -1;
    // A query comes back as an open result set; any other statement returns an empty, closed one,
    // and recordsAffected stays -1 unless that statement ran.
    if (looksLikeQuery(statement)) {
        DbResultSet result;
        result.Open(statement, *this);
        return result;
    }
    d->yieldReaders();
    QSqlQuery query(database());
    try {
        RunStatement(query, statement, d->odbcSlot.get());
    } catch (const DbError& error) {
        rethrow(error);
    }
    if (recordsAffected)
        *recordsAffected = query.numRowsAffected();
    return {};
}

void DbSession::rethrow(const DbError& error) const
{
    // Before any engine has been chosen the error goes out unchanged. Close does not clear the
    // engine, so errors after a close are still reworded.
    if (!d->engine)
        throw error;
    throw DbError(d->engine->explainFailure(error.description(), d->target));
}

void DbSession::checkFileInPlace() const
{
    if (d->engine)
        d->engine->checkStillThere(d->target);
}

std::function<void()> DbSession::interrupter() const
{
    d->requireOpen();
    if (const std::shared_ptr<StatementSlot> slot = d->odbcSlot)
        return [slot] { slot->cancel(); };
    return d->engine->interrupter(database());
}

void DbSession::watchLockWaits(std::function<bool(qint64)> observer)
{
    d->lockObserver = std::move(observer);
    // Set before Open, the watch starts in Open; set while open, it starts now with the same
    // clamped limit.
    if (d->open)
        d->lockWatch = d->engine->watchLockWaits(database(), qBound(1, d->commandTimeout, 60) * 1000, d->lockObserver);
}

void DbSession::defineExclusionFunction(std::vector<qint64> identities)
{
    const SqlDialect& sql = dialect();
    d->yieldReaders();
    // The engine answers false when it cannot define the function; that becomes a DbError.
    if (!d->engine->defineExclusionFunction(database(), sql.exclusionSet(), std::move(identities)))
        throw DbError(QStringLiteral("This connection cannot set rows aside by their identity."));
}

void DbSession::CopyIn(const QString& statement, const QByteArray& data)
{
    d->requireOpen();
    d->yieldReaders();
    try {
        if (!d->engine->copyIn(database(), statement, data))
            throw DbError(QStringLiteral("This connection cannot take rows in bulk."));
    } catch (const DbError& error) {
        rethrow(error);
    }
}

bool DbSession::defineKeyFunction(const QString& name,
                                  std::function<void(const std::vector<StoredValue>&, std::string&)> keyOf, bool asText)
{
    d->requireOpen();
    return d->engine->defineKeyFunction(database(), name, std::move(keyOf), asText);
}

void DbSession::beginTransaction(const QStringList& statements)
{
    for (const QString& statement : statements)
        Execute(statement);
    // The given statements run first. Where the driver keeps transactions, it is also asked to
    // begin one; otherwise the statements alone begin it.
    if (dialect().supports(Capability::DriverKeepsTransactions) && !database().transaction())
        rethrow(DbError(DriverErrorText(database().lastError(), QStringLiteral("A transaction could not begin."))));
}

void DbSession::endTransaction(bool commit)
{
    const SqlDialect& sql = dialect();
    if (!sql.supports(Capability::DriverKeepsTransactions)) {
        // Without driver transactions the dialect's own commit or rollback text runs as a
        // statement.
        Execute(commit ? sql.commit() : sql.rollback());
        return;
    }
    d->yieldReaders();
    QSqlDatabase db = database();
    if (!(commit ? db.commit() : db.rollback()))
        rethrow(DbError(DriverErrorText(db.lastError(), QStringLiteral("The transaction could not end."))));
    // After the driver ends the transaction, the dialect's follow-up statements run.
    for (const QString& statement : sql.afterDriverTransaction())
        Execute(statement);
}

int DbSession::serverProcessId() const
{
    // A closed session gives 0 without asking the engine.
    return d->open ? d->engine->serverProcessId(database()) : 0;
}

void DbSession::Close()
{
    if (!d->open)
        return;
    // Close clears the schema cache and detaches readers but keeps the engine and the registered
    // name; the next Open or the destructor removes the name. The lock watch is released only
    // after the connection closes.
    d->open = false;
    d->schema.reset();
    d->detachReaders();
    QSqlDatabase db = database();
    db.close();
    d->lockWatch.reset();
}

QSqlDatabase DbSession::database() const
{
    // false means the connection is not opened again if it is closed.
    return QSqlDatabase::database(d->name, false);
}

std::shared_ptr<RowReader> DbSession::openReader(const QString& query, bool readOnce) const
{
    d->requireOpen();
    std::shared_ptr<RowReader> reader = d->engine->openReader(database(), query, readOnce);
    // An engine that returns no reader of its own leaves the rows to the generic Qt reader; either
    // way the session follows it.
    if (!reader)
        reader = OpenQtRowReader(database(), query, d->odbcSlot.get());
    d->follow(reader);
    return reader;
}

StatementSlot* DbSession::odbcSlot() const
{
    return d->odbcSlot.get();
}

void DbSession::yieldReaders() const
{
    d->yieldReaders();
}
