#include "db/dbsession.h"

#include <optional>
#include <vector>

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "db/connectioncontrol.h"
#include "db/connectionsetup.h"
#include "db/connectionstring.h"
#include "db/dbresultset.h"
#include "db/rowreader.h"
#include "db/statements.h"

namespace {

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

} // namespace

struct DbSession::Impl
{
    QString name = nextConnectionName();
    int cursorLocation = adUseServer;
    int commandTimeout = 30;
    int connectionTimeout = 15;
    bool open = false;
    DbEngine engine = DbEngine::Oracle;
    bool throughOdbc = false;                 // an ODBC connection string was given
    QString sqlitePath;                       // the file of an SQLite connection
    std::optional<QString> schema;            // the schema of the listed tables, once asked
    std::shared_ptr<void> lockWatch;          // outlives the connection's statements
    std::function<bool(qint64)> lockObserver; // asked during lock waits from the connection's first read on
    std::shared_ptr<StatementSlot> odbcSlot;  // the ODBC statement under way, for Cancel
    // The readers of the connection's result sets, followed weakly: each goes with its result set.
    std::vector<std::weak_ptr<RowReader>> readers;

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
    return SqlDialect::forEngine(d->engine, d->throughOdbc);
}

TableName DbSession::table(const QString& name) const
{
    const SqlDialect& sql = dialect();
    if (!d->schema) {
        QString schema = sql.defaultSchema();
        if (const QString query = sql.schemaQuery(); !query.isEmpty()) {
            DbResultSet found;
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

    if (QSqlDatabase::contains(d->name))
        QSqlDatabase::removeDatabase(d->name);
    QSqlDatabase db = AddConnection(d->name, target, setup);
    if (!db.open()) {
        const QString text = DriverErrorText(db.lastError(), QStringLiteral("Could not connect to the database."));
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(d->name);
        throw DbError(text);
    }
    d->engine = EngineOf(target, db);
    d->throughOdbc = target.odbc;
    d->open = true;
    LogServerNotices(db);
    d->odbcSlot = IsOdbc(db) ? std::make_shared<StatementSlot>() : nullptr;
    if (d->engine == DbEngine::Sqlite && !target.odbc)
        d->sqlitePath = QFileInfo(target.location).absoluteFilePath();
    // The first read below may already wait for another program's lock: that wait is shown and ends on
    // Cancel like any other.
    if (d->lockObserver)
        d->lockWatch = WatchLockWaits(db, qBound(1, d->commandTimeout, 60) * 1000, d->lockObserver);

    if (target.engine == DbEngine::Sqlite) {
        // SQLite opens any file; make sure it really is a database before calling the connection good.
        try {
            QSqlQuery probe(db);
            RunStatement(probe, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        } catch (const DbError& error) {
            const QString path = d->sqlitePath;
            Close();
            throw DbError(path.isEmpty() ? error.description() : ExplainSqliteFailure(error.description(), path));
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
    d->yieldReaders();
    QSqlQuery query(database());
    try {
        RunStatement(query, statement, d->odbcSlot.get());
    } catch (const DbError& error) {
        rethrow(error);
    }
    return {};
}

void DbSession::rethrow(const DbError& error) const
{
    if (d->sqlitePath.isEmpty())
        throw error;
    throw DbError(ExplainSqliteFailure(error.description(), d->sqlitePath));
}

void DbSession::checkFileInPlace() const
{
    if (!d->sqlitePath.isEmpty() && !QFileInfo::exists(d->sqlitePath))
        throw DbError(ExplainSqliteFailure({}, d->sqlitePath));
}

std::function<void()> DbSession::interrupter() const
{
    d->requireOpen();
    return MakeInterrupter(database(), d->odbcSlot);
}

void DbSession::watchLockWaits(std::function<bool(qint64)> observer)
{
    d->lockObserver = std::move(observer);
    if (d->open)
        d->lockWatch = WatchLockWaits(database(), qBound(1, d->commandTimeout, 60) * 1000, d->lockObserver);
}

void DbSession::bindExclusions(std::vector<qint64> identities)
{
    const SqlDialect& sql = dialect();
    d->yieldReaders();
    try {
        if (sql.exclusionBinding() == ExclusionBinding::ConnectionFunction) {
            if (!DefineExclusionFunction(database(), sql.exclusionSet(), std::move(identities)))
                throw DbError(QStringLiteral("This connection cannot set rows aside by their identity."));
            return;
        }
        Execute(sql.makeExclusionTable());
        if (identities.empty())
            return;
        if (const QString bulk = sql.fillExclusionsInBulk(); !bulk.isEmpty()) {
            QByteArray lines;
            for (const qint64 identity : identities)
                lines += sql.identityText(identity).toLatin1() + '\n';
            if (CopyIn(database(), bulk, lines))
                return;
        }
        // No bulk transfer on this connection: rows of a few thousand at a time.
        const qsizetype batch = sql.deleteBatchSize();
        for (size_t first = 0; first < identities.size(); first += size_t(batch)) {
            const auto end = identities.begin() + qsizetype(std::min(identities.size(), first + size_t(batch)));
            Execute(sql.fillExclusions(QList<qint64>(identities.begin() + qsizetype(first), end)));
        }
    } catch (const DbError& error) {
        rethrow(error);
    }
}

bool DbSession::defineKeyFunction(const QString& name,
                                  std::function<void(const std::vector<StoredValue>&, std::string&)> keyOf, bool asText)
{
    d->requireOpen();
    return DefineKeyFunction(database(), name, std::move(keyOf), asText);
}

void DbSession::beginTransaction(const QStringList& statements)
{
    for (const QString& statement : statements)
        Execute(statement);
    if (dialect().driverKeepsTransactions() && !database().transaction())
        rethrow(DbError(DriverErrorText(database().lastError(), QStringLiteral("A transaction could not begin."))));
}

void DbSession::endTransaction(bool commit)
{
    const SqlDialect& sql = dialect();
    if (!sql.driverKeepsTransactions()) {
        Execute(commit ? sql.commit() : sql.rollback());
        return;
    }
    d->yieldReaders();
    QSqlDatabase db = database();
    if (!(commit ? db.commit() : db.rollback()))
        rethrow(DbError(DriverErrorText(db.lastError(), QStringLiteral("The transaction could not end."))));
    for (const QString& statement : sql.afterDriverTransaction())
        Execute(statement);
}

int DbSession::serverProcessId() const
{
    return d->open ? ServerProcessId(database()) : 0;
}

void DbSession::Close()
{
    if (!d->open)
        return;
    d->open = false;
    d->schema.reset();
    d->detachReaders();
    QSqlDatabase db = database();
    db.close();
    d->lockWatch.reset();
}

QSqlDatabase DbSession::database() const
{
    return QSqlDatabase::database(d->name, false);
}

std::shared_ptr<RowReader> DbSession::openReader(const QString& query, bool readOnce) const
{
    d->requireOpen();
    std::shared_ptr<RowReader> reader = OpenRowReader(database(), query, readOnce, d->odbcSlot.get());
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
