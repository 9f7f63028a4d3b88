#pragma once

#include <memory>

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "dberror.h"
#include "sqldialect.h"

class QSqlDatabase;
class QSqlQuery;
class ResultModel;

// Values of the connection and result-set properties the program sets.
inline constexpr int adUseServer = 2;
inline constexpr int adUseClient = 3;
inline constexpr int adOpenDynamic = 2;
inline constexpr int adLockOptimistic = 3;

// Which Qt driver serves an Oracle Data Source on this machine.
struct OracleDriverChoice
{
    QString qtDriver;   // "QOCI", "QODBC", or empty when no Oracle client is installed
    QString odbcDriver; // the ODBC driver's name when qtDriver is "QODBC"
};
OracleDriverChoice ChooseOracleDriver(bool qociAvailable, const QStringList& odbcDrivers);
// The ODBC drivers that the driver manager knows, in its order.
QStringList InstalledOdbcDrivers();
// The text shown when neither the OCI nor an Oracle ODBC driver can be found.
QString NoOracleClientDescription();

// Which engine a Data Source value selects: "sqlite:<path>" the embedded one,
// "postgresql://host[:port]/database" (or "postgres://") PostgreSQL, anything else Oracle.
struct DataSourceTarget
{
    DbEngine engine = DbEngine::Oracle;
    QString location; // the SQLite file path, or the Data Source as typed
    // PostgreSQL only; host or database stay empty when the Data Source lacks them.
    QString host;
    int port = 0;
    QString database;
};
DataSourceTarget ParseDataSource(const QString& dataSource);

class DbResultSet;

// One database connection, as the pages and the engine use it. A DbSession is a handle: copies share the
// same connection, which closes when the last handle (including result sets and grids made from it) goes.
// Use it on the thread that created it. Every statement the program sends passes through runStatement().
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

    // The one place where statement texts reach a driver: logs under "verallion.sql", runs, and throws
    // DbError with the driver's text on failure.
    static void runStatement(QSqlQuery& query, const QString& statement);

private:
    friend class DbResultSet;
    friend class ResultModel;
    QSqlDatabase database() const;
    // Ends a read in flight that holds the connection (see DbResultSet::setReadOnce).
    void settleNativeReads() const;
    struct Impl;
    std::shared_ptr<Impl> d;
};

class DbField
{
public:
    explicit DbField(QVariant value) : m_value(std::move(value)) {}
    // The column's value in the current row; a database null is a null QVariant.
    QVariant Value() const { return m_value; }

private:
    QVariant m_value;
};

class DbFields
{
public:
    explicit DbFields(const DbResultSet& owner) : m_owner(owner) {}
    int count() const;
    DbField operator[](int index) const;

private:
    const DbResultSet& m_owner;
};

// The rows of one query, read forwards. RecordCount is exact as soon as the result set is open.
// ADO's EOF is spelt Eof() here: the C library owns EOF as a macro.
class DbResultSet
{
public:
    DbResultSet();

    // Runs the query on an open connection. Throws DbError.
    void Open(const QString& source, const DbSession& activeConnection, int cursorType = adOpenDynamic,
              int lockType = adLockOptimistic);
    int RecordCount() const;
    bool Eof() const;
    void MoveNext();
    DbFields Fields() const { return DbFields(*this); }
    DbField Fields(int index) const { return Fields()[index]; }
    // The value of a column of the current row when the database hands it over as bytes (a blob, or a
    // text cast to one), without a copy: valid until the next MoveNext or Close. False for any other
    // value, which Fields gives.
    bool FieldBytes(int index, QByteArrayView& bytes) const;
    void Close();
    // Promises, before Open, that the rows are read once from first to last and that no other statement
    // runs on the connection until Close. PostgreSQL then hands them over straight from its client
    // library, every value as the server's text form (whole numbers as numbers, nulls as nulls) and as
    // bytes through FieldBytes. Another statement on the connection gives the rest of the rows up.
    void setReadOnce(bool readOnce);

    bool isOpen() const;
    // A model for a grid that shows the same rows, read lazily as the grid scrolls. It keeps the
    // connection alive until it is deleted. Throws DbError when the result set is not open.
    std::unique_ptr<ResultModel> DataSource() const;

private:
    friend class DbFields;
    struct Impl;
    std::shared_ptr<Impl> d;
};
