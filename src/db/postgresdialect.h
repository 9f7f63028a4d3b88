#pragma once

#include "db/sqldialect.h"

// PostgreSQL through Qt's QPSQL driver. Names are quoted as for Oracle, so a quoted name keeps its case;
// bare names (the sequence's and the index's) fold to lower case wherever they appear, which keeps them
// consistent. The run numbers the copy from a sequence, as for Oracle, but while the copy is made.
class PostgresDialect : public SqlDialect
{
public:
    DbEngine engine() const override { return DbEngine::PostgreSql; }
    RowNumbering rowNumbering() const override { return RowNumbering::SequenceWhileCopying; }
    bool hasSequences() const override { return true; }
    bool openReadBlocksWriters() const override { return false; }
    bool droppingColumnDropsIndex() const override { return true; }
    bool deletionsNeedStatistics() const override { return true; }
    int deleteBatchSize() const override;
    // NAMEDATALEN - 1: a longer name would be cut short without a word.
    int maxNameBytes() const override { return 63; }
    int maxResultColumns() const override { return 1664; }
    bool seesLockWaitsOfOthers() const override { return true; }
    // Two runs in one schema would share the sequence's and the index's names.
    bool serializesRuns() const override { return true; }

    QString tableList() const override;
    QString columnList(const QString& table) const override;
    QString tableNamed(const QString& name) const override;
    QString tableColumns(const QString& table) const override;
    QString countRows(const QString& query) const override;

    QString createSequence(const QString& name) const override;
    QString dropSequence(const QString& name) const override;
    QString copyTableNumberedFrom(const QString& newTable, const QString& source, const QString& numberColumn,
                                  const QString& sequence) const override;
    QString analyzeNumberColumn(const QString& table, const QString& column) const override;
    QString waitForOtherRuns() const override;
    QString lockWaitOf(int serverProcessId) const override;
    QString letOtherRunsGoOn() const override;
};
