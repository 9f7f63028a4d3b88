#pragma once

#include <functional>
#include <memory>

#include <QString>

class QSqlDatabase;

// What a connection's client library offers beyond Qt: stopping a statement from another thread, watching a
// wait for another program's lock, naming the server process. Each is made on the connection's own thread.

// How another thread interrupts the statement that the connection is running (SQLite's interrupt, a
// PostgreSQL cancel request, ODBC's cancel for the connection); empty where the driver offers none. It must
// not be called once the connection has closed.
std::function<void()> MakeInterrupter(const QSqlDatabase& db);

// Asked while a statement waits for a lock that another connection holds, with the time waited so far;
// false ends the wait (the statement then fails as locked).
using LockWaitObserver = std::function<bool(qint64 waitedMs)>;
// SQLite: waits for locks up to timeoutMs, telling observer (where given) after each short pause. Keep what
// it gives for as long as the connection is open. Null for other connections, which wait in their server.
std::shared_ptr<void> WatchLockWaits(const QSqlDatabase& db, int timeoutMs, LockWaitObserver observer);

// PostgreSQL: the server process that serves the connection; 0 for other connections.
int ServerProcessId(const QSqlDatabase& db);

// A failure of an SQLite file told by its cause in the file system (read-only, disk full, moved or
// deleted, held by another program); the text unchanged when it is none of those.
QString ExplainSqliteFailure(const QString& text, const QString& path);
