#pragma once

#include <memory>

#include <QString>

#include "db/dberror.h"
#include "db/sqldialect.h"

class DbResultSet;
class QSqlDatabase;
class ResultModel;
class RowReader;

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
    // Runs one statement. A query gives an open result set; anything else an empty, closed one.
    DbResultSet Execute(const QString& statement);
    void Close();

    bool isOpen() const;
    // The statements of this connection's engine; throws DbError while the connection is not open.
    const SqlDialect& dialect() const;

private:
    friend class DbResultSet;
    friend class ResultModel;
    // The Qt connection under this session.
    QSqlDatabase database() const;
    // Runs a query on a reader of its own, which the session follows until it goes. Throws DbError.
    std::shared_ptr<RowReader> openReader(const QString& query, bool readOnce) const;
    // Lets every open reader know that another statement is about to run on the connection.
    void yieldReaders() const;

    struct Impl;
    std::shared_ptr<Impl> d;
};
