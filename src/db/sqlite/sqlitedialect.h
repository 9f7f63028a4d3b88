#pragma once

#include "db/sqldialect.h"

// The embedded engine. No sequences: a run names the rows by their rowid (or, where the table has none or its
// columns hide it, by the number a plain read gives them), and reads the keys and makes the copy in one
// transaction that keeps other writers out. An unfinished read holds the file's read lock, so grids read
// in statements that finish.
class SqliteDialect : public SqlDialect
{
public:
    DbEngine engine() const override { return DbEngine::Sqlite; }
    RowNumbering rowNumbering() const override { return RowNumbering::RowIdentity; }
    bool supports(Capability capability) const override;
    int deleteBatchSize() const override;
    int maxNameBytes() const override { return 0; }
    // SQLITE_MAX_COLUMN as built.
    int maxResultColumns() const override { return 2000; }
    // SQLite folds the case of ASCII letters only.
    bool sameColumnName(const QString& a, const QString& b) const override;

    QString quoteTable(const TableName& table) const override;
    QString defaultSchema() const override { return QStringLiteral("main"); }
    QString tableList() const override;
    QString columnList(const TableName& table) const override;
    QString tableNamed(const TableName& name) const override;
    QString pageOfRows(const QString& query, int limit, qint64 offset) const override;

    QString tableColumns(const TableName& table) const override;
    QStringList rowIdentityNames() const override;
    QString hasRowIdentity(const TableName& table) const override;
    QStringList beginSnapshot(const TableName& table) const override;
    QStringList beginReadSnapshot() const override;
    // The page cache: 2 MB by default, to no use while a table is read once; the copy's writes use it.
    QStringList beforeReadingOnce() const override { return {QStringLiteral("PRAGMA cache_size = -64")}; }
    QStringList afterReadingOnce() const override { return {QStringLiteral("PRAGMA cache_size = -2000")}; }
    // The connection's text function (textFunction()), which the run defines with its rule: the client's
    // own folding, so there is nothing to map.
    QString matchedText(const QString& text, const KeyRule& rule,
                        const FoldingExceptions& exceptions = {}) const override;
    ExclusionBinding exclusionBinding() const override { return ExclusionBinding::ConnectionFunction; }
    QString estimatedRows(const TableName& table, const QString& identity) const override;

    // sqlitedefinition.cpp: the table's own CREATE statements from sqlite_master, renamed.
    TableDefinition definitionFor(const TableName& source, const TableName& copy, const CatalogueReader& read,
                                  const ObjectNamer& name) const override;
    QString namesInSchema(const TableName& table) const override;
    QStringList reachedByDeletes(const TableName& table, const CatalogueReader& read) const override;
    QString rowIdentityNeeds() const override
    {
        return QStringLiteral("a table WITHOUT ROWID has none, nor one whose columns are named rowid, _rowid_ and oid");
    }

protected:
    QString groupedColumn(const QString& key, const ColumnType& type, const KeyRule& rule,
                          const FoldingExceptions& exceptions) const override;
};
