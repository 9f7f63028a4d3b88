#pragma once

#include "sqldialect.h"

// PostgreSQL through Qt's QPSQL driver. Names are quoted as for Oracle, so a quoted name keeps its case;
// bare names (the sequence's and the index's) fold to lower case wherever they appear, which keeps them
// consistent. The run numbers the copy from a sequence, as for Oracle, but while the copy is made.
class PostgresDialect : public SqlDialect
{
public:
    DbEngine engine() const override { return DbEngine::PostgreSql; }
    QString tableList() const override;
    QString dropSequence(const QString& name) const override;
    QString countRows(const QString& query) const override;

    QString columnList(const QString& table) const override;
    // --- The de-duplication run ---
    QString createSequence(const QString& name) const override;
    bool numbersWhileCopying() const override { return true; }
    QString copyTableNumberedFrom(const QString& newTable, const QString& source, const QString& numberColumn,
                                  const QString& sequence) const override;
    QString analyzeNumberColumn(const QString& table, const QString& column) const override;
    bool keyTextAsBytes() const override;
    int deleteBatchSize() const override;
};
