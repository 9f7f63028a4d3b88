#pragma once

#include "db/sqldialect.h"

// The embedded engine. No sequences: a run names the rows by their rowid (or, where the table's columns
// hide it, numbers the copy as it is made). An unfinished read holds the file's read lock, so grids read
// in statements that finish.
class SqliteDialect : public SqlDialect
{
public:
    DbEngine engine() const override { return DbEngine::Sqlite; }
    RowNumbering rowNumbering() const override { return RowNumbering::RowIdentity; }
    bool hasSequences() const override { return false; }
    bool openReadBlocksWriters() const override { return true; }
    // A column that an index covers cannot be dropped.
    bool droppingColumnDropsIndex() const override { return false; }
    bool deletionsNeedStatistics() const override { return false; }
    bool keyTextAsBytes() const override { return true; }
    int deleteBatchSize() const override;

    QString tableList() const override;
    QString columnList(const QString& table) const override;
    QString pageOfRows(const QString& query, int limit, qint64 offset) const override;

    QString keyColumn(const QString& column, bool textOnly) const override;
    QString copyTableNumbered(const QString& newTable, const QString& source,
                              const QString& numberColumn) const override;
    QStringList rowIdentityNames() const override;
    QString columnNamesOf(const QString& table) const override;
};
