#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "db/storedvalue.h"

class QSqlDatabase;

// What a connection's client library offers beyond Qt: stopping a statement from another thread, watching a
// wait for another program's lock, naming the server process. Each is made on the connection's own thread.

// Where another thread finds the ODBC statement that a connection is executing: ODBC cancels statements,
// not connections. The connection's thread sets it around each execution (RunStatement); cancel() may be
// called from any thread, and the statement is not freed while it runs.
class StatementSlot
{
public:
    void set(void* statement);
    void clear() { set(nullptr); }
    void cancel();

private:
    std::mutex m_mutex;
    void* m_statement = nullptr;
};

// Whether the connection goes through ODBC, whose statements are cancelled one by one (StatementSlot).
bool IsOdbc(const QSqlDatabase& db);

// ODBC: the name the driver gives the database it reached (SQL_DBMS_NAME), such as "PostgreSQL" or
// "SQLite"; empty for other connections or where the driver tells none.
QString OdbcDbmsName(const QSqlDatabase& db);

// How another thread interrupts the statement that the connection is running (SQLite's interrupt, a
// PostgreSQL cancel request, ODBC's cancel of the statement in the slot); empty where the driver offers
// none. It must not be called once the connection has closed.
std::function<void()> MakeInterrupter(const QSqlDatabase& db, const std::shared_ptr<StatementSlot>& odbcSlot);

// Asked while a statement waits for a lock that another connection holds, with the time waited so far;
// false ends the wait (the statement then fails as locked).
using LockWaitObserver = std::function<bool(qint64 waitedMs)>;
// SQLite: waits for locks up to timeoutMs, telling observer (where given) after each short pause. Keep what
// it gives for as long as the connection is open. Null for other connections, which wait in their server.
std::shared_ptr<void> WatchLockWaits(const QSqlDatabase& db, int timeoutMs, LockWaitObserver observer);

// SQLite: makes name(x) a function of the connection that gives 1 for an x in identities, else 0. False for
// other connections.
bool DefineExclusionFunction(const QSqlDatabase& db, const QString& name, std::vector<qint64> identities);

// Builds a row's key from its values (in the order of the function's arguments) into key.
using KeyFunction = std::function<void(const std::vector<StoredValue>& values, std::string& key)>;
// SQLite: makes name(...) a function of the connection that gives what keyOf builds of its arguments, as a
// text (asText) or a blob. False for other connections.
bool DefineKeyFunction(const QSqlDatabase& db, const QString& name, KeyFunction keyOf, bool asText);

// PostgreSQL: runs a COPY ... FROM STDIN statement and sends it the data, through the client library's own
// transfer. Throws DbError with the server's text; false for other connections (nothing is sent).
bool CopyIn(const QSqlDatabase& db, const QString& statement, const QByteArray& data);

// PostgreSQL: the server's notices and warnings (a server shutting down says so before it goes) go to the
// statement log instead of the terminal: what failed is told as the failure of a statement.
void LogServerNotices(const QSqlDatabase& db);

// PostgreSQL: the server process that serves the connection; 0 for other connections.
int ServerProcessId(const QSqlDatabase& db);

// A failure of an SQLite file told by its cause in the file system (read-only, disk full, moved or
// deleted, held by another program); the text unchanged when it is none of those.
QString ExplainSqliteFailure(const QString& text, const QString& path);
