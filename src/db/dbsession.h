#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "db/storedvalue.h"
#include <QStringList>

#include "db/dberror.h"
#include "db/sqldialect.h"

class DbResultSet;
class QSqlDatabase;
class ResultModel;
class RowReader;
class StatementSlot;

// Values of the connection and result-set properties the program sets.
inline constexpr int adUseServer = 2;
inline constexpr int adUseClient = 3;
inline constexpr int adOpenDynamic = 2;
inline constexpr int adLockOptimistic = 3;

// One database connection, as the pages and the engine use it. A DbSession is a handle: copies share the
// same connection, which closes when the last handle (including result sets and grids made from it) goes.
// Use it on the thread that created it. Statements reach the driver through RunStatement (statements.h).
class DbSession
{
public:
    DbSession();

    void setCursorLocation(int location);
    int CursorLocation() const;
    void setCommandTimeout(int seconds);
    int CommandTimeout() const;
    void setConnectionTimeout(int seconds);
    int ConnectionTimeout() const;

    // Connects with a connection string of BuildConnectionString. Throws DbError.
    void Open(const QString& connectionString);
    // Runs one statement. A query gives an open result set; anything else an empty, closed one, and where
    // asked, the rows it wrote as the driver reports them (-1 where it reports none).
    DbResultSet Execute(const QString& statement, qint64* recordsAffected = nullptr);
    void Close();

    bool isOpen() const;
    // The statements of this connection's engine; throws DbError while the connection is not open.
    const SqlDialect& dialect() const;
    // A table of the schema that the table list lists (PostgreSQL's current schema, SQLite's main), so that
    // statements reach the table listed and no other of the same name. Asks the connection once. Throws
    // DbError.
    TableName table(const QString& name) const;

    // For a run on a thread of its own, once open (see connectioncontrol.h): how another thread interrupts
    // the statement under way (empty where the driver offers no way); a watch of waits for another
    // program's lock (SQLite), kept until the session closes; the server process (PostgreSQL, else 0).
    std::function<void()> interrupter() const;
    // Throws DbError when the database file of an SQLite connection is no longer where it was opened:
    // SQLite goes on writing a moved or deleted file, where no one will find what it wrote.
    void checkFileInPlace() const;
    // Given before Open, the watch covers the connection's own first read too.
    void watchLockWaits(std::function<bool(qint64 waitedMs)> observer);
    int serverProcessId() const;
    // Names the rows a copy is to leave out, by their identities, as the function of the connection that
    // the dialect's statements call (ExclusionBinding::ConnectionFunction): never as a literal list.
    void defineExclusionFunction(std::vector<qint64> identities);
    // Runs a bulk transfer statement (COPY ... FROM STDIN) with its data, through the client library's own
    // transfer. Throws DbError.
    void CopyIn(const QString& statement, const QByteArray& data);
    // Makes name(...) a function of this connection that gives what keyOf builds of its arguments, as a text
    // or a blob (see connectioncontrol.h); false where the connection cannot have functions of the program's
    // (all but SQLite's own).
    bool defineKeyFunction(const QString& name,
                           std::function<void(const std::vector<StoredValue>&, std::string&)> keyOf, bool asText);
    // A transaction: its first statement begins it and the others follow. Where the driver keeps
    // transactions itself (Capability::DriverKeepsTransactions), the statements prepare the one the driver
    // then begins; after it has ended, the dialect's afterDriverTransaction statements are sent.
    void beginTransaction(const QStringList& statements);
    void endTransaction(bool commit);

private:
    friend class DbResultSet;
    friend class ResultModel;
    // The Qt connection under this session.
    QSqlDatabase database() const;
    // Runs a query on a reader of its own, which the session follows until it goes. Throws DbError.
    std::shared_ptr<RowReader> openReader(const QString& query, bool readOnce) const;
    // Lets every open reader know that another statement is about to run on the connection.
    void yieldReaders() const;
    // Where an ODBC connection's statement under way is found to cancel it; null for other connections.
    StatementSlot* odbcSlot() const;
    // A failure of a statement, in words about its cause where the engine's words hide it.
    [[noreturn]] void rethrow(const DbError& error) const;

    struct Impl;
    std::shared_ptr<Impl> d;
};
