#pragma once

#include <sqlite3.h>

#include "db/engine.h"

// The embedded engine through Qt's SQLite driver, on the file the Data Source names after "sqlite:". What
// SQLite's own library offers is used where Qt gives no way: interrupting a statement from another thread,
// a busy handler that shows a wait for another program's lock and ends on Cancel, functions of the
// connection (the set of rows left out, a key's canonical form), and reading rows without Qt's copies.
class SqliteEngine final : public EngineDriver
{
public:
    DbEngine engine() const override { return DbEngine::Sqlite; }
    const SqlDialect& dialect() const override;
    const SqlDialect& odbcDialect() const override;
    DataSourceForm dataSourceForm() const override { return {{QStringLiteral("sqlite:")}, false, 0}; }
    QString dbmsName() const override { return QStringLiteral("SQLite"); }
    QSqlDatabase addConnection(const QString& name, const DataSourceTarget& target,
                               const ConnectionSetup& setup) const override;
    void prepareConnection(const QSqlDatabase& db, const DataSourceTarget& target) const override;
    QString explainFailure(const QString& text, const DataSourceTarget& target) const override;
    void checkStillThere(const DataSourceTarget& target) const override;
    std::shared_ptr<RowReader> openReader(const QSqlDatabase& db, const QString& query, bool readOnce) const override;
    std::function<void()> interrupter(const QSqlDatabase& db) const override;
    std::shared_ptr<void> watchLockWaits(const QSqlDatabase& db, int timeoutMs,
                                         LockWaitObserver observer) const override;
    bool defineExclusionFunction(const QSqlDatabase& db, const QString& name,
                                 std::vector<qint64> identities) const override;
    bool defineKeyFunction(const QSqlDatabase& db, const QString& name, KeyFunction keyOf, bool asText) const override;
};

// The rows of a query read straight from SQLite (sqliterowreader.cpp).
std::shared_ptr<RowReader> OpenSqliteRowReader(sqlite3* connection, const QString& query);

// The SQLite connection under a Qt connection of its driver; null for any other.
sqlite3* SqliteHandle(const QSqlDatabase& db);

// A failure of an SQLite file told by its cause in the file system (read-only, disk full, moved or deleted,
// held by another program); the text unchanged when it is none of those.
QString ExplainSqliteFailure(const QString& text, const QString& path);
