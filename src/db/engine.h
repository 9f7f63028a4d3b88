#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "db/datasource.h"
#include "db/storedvalue.h"

class RowReader;
class SqlDialect;

// What a connection is given besides its target.
struct ConnectionSetup
{
    QString user;
    QString password;
    int commandTimeout = 30;    // seconds
    int connectionTimeout = 15; // seconds
};

// Asked while a statement waits for a lock that another connection holds, with the time waited so far;
// false ends the wait (the statement then fails as locked).
using LockWaitObserver = std::function<bool(qint64 waitedMs)>;
// Builds a row's key from its values (in the order of the function's arguments) into key.
using KeyFunction = std::function<void(const std::vector<StoredValue>& values, std::string& key)>;

// How a Data Source value names an engine's database: the prefixes that select it, and whether what follows
// is a URL (host, port, database) or a location as it stands (a file's path).
struct DataSourceForm
{
    QStringList prefixes; // none: the engine takes any Data Source that no other engine takes
    bool url = false;
    int defaultPort = 0;
};

// One database engine as the program reaches it: its statements, how a connection to it is made, and what
// its own client library offers beyond Qt. The native functions each give nothing (null, empty, false) for
// a connection that is not the engine's own, such as one through an ODBC driver. One per folder under db/;
// Engines() lists them. Stateless and shared by every thread.
class EngineDriver
{
public:
    virtual ~EngineDriver() = default;

    virtual DbEngine engine() const = 0;
    // The statements, as the engine's own driver reaches it, and as its ODBC driver does.
    virtual const SqlDialect& dialect() const = 0;
    virtual const SqlDialect& odbcDialect() const { return dialect(); }
    // The statements for a target before connecting (its parameters may choose a mode), and for an open
    // connection (the server may tell more, such as which of two related engines it is).
    virtual const SqlDialect& dialectFor(const DataSourceTarget& target) const
    {
        return target.odbc ? odbcDialect() : dialect();
    }
    virtual const SqlDialect& dialectOf(const QSqlDatabase&, const DataSourceTarget& target) const
    {
        return dialectFor(target);
    }
    virtual DataSourceForm dataSourceForm() const = 0;
    // The name an ODBC driver gives such a database (SQL_DBMS_NAME), at its start (some add a version).
    virtual QString dbmsName() const = 0;
    virtual bool isDbmsNamed(const QString& name) const
    {
        return name.trimmed().startsWith(dbmsName(), Qt::CaseInsensitive);
    }

    // The Qt connection named name that serves the target, configured but not yet open. Throws DbError, with
    // a sentence that says what is missing, when the target is incomplete or no driver here can serve it.
    virtual QSqlDatabase addConnection(const QString& name, const DataSourceTarget& target,
                                       const ConnectionSetup& setup) const = 0;
    // Right after opening: what the engine checks or sets on a new connection. Throws DbError.
    virtual void prepareConnection(const QSqlDatabase&, const DataSourceTarget&) const {}
    // A failure of a statement, told by its cause where the engine's words hide it.
    virtual QString explainFailure(const QString& text, const DataSourceTarget&) const { return text; }
    // Throws DbError when what the connection reads is no longer where it was opened (a moved file).
    virtual void checkStillThere(const DataSourceTarget&) const {}

    // Rows read straight from the client library (null: Qt's driver reads them). With readOnce, the rows
    // are read once, first to last, and no other statement runs meanwhile.
    virtual std::shared_ptr<RowReader> openReader(const QSqlDatabase&, const QString& query, bool readOnce) const;
    // How another thread interrupts the statement under way; it must not be called once the connection has
    // closed.
    virtual std::function<void()> interrupter(const QSqlDatabase&) const { return {}; }
    // Waits for another program's locks up to timeoutMs, telling the observer as it waits; keep what it
    // gives while the connection is open. Null where the server waits for locks itself.
    virtual std::shared_ptr<void> watchLockWaits(const QSqlDatabase&, int, LockWaitObserver) const { return {}; }
    // name(x) as a function of the connection giving 1 for an x among identities, else 0.
    virtual bool defineExclusionFunction(const QSqlDatabase&, const QString&, std::vector<qint64>) const;
    // name(...) as a function of the connection giving what keyOf builds of its arguments (as a text, or a
    // blob).
    virtual bool defineKeyFunction(const QSqlDatabase&, const QString&, KeyFunction, bool) const { return false; }
    // Runs a bulk transfer statement (COPY ... FROM STDIN) with its data. Throws DbError.
    virtual bool copyIn(const QSqlDatabase&, const QString&, const QByteArray&) const { return false; }
    // The server process that serves the connection, for a watch from another connection; 0 for none.
    virtual int serverProcessId(const QSqlDatabase&) const { return 0; }
};

// Every engine the program knows, in the order a Data Source is offered to them (the one without prefixes,
// Oracle, last). Adding an engine is adding its folder and its line here.
const QList<const EngineDriver*>& Engines();
const EngineDriver& EngineFor(DbEngine engine);

// The client library's own connection under a Qt connection whose driver names the handle's type as one of
// typeNames; null for any other.
void* NativeHandle(const QSqlDatabase& db, std::initializer_list<const char*> typeNames);
