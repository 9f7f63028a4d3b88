#pragma once

#include "sqldialect.h"

// PostgreSQL through Qt's QPSQL driver. Names are quoted as for Oracle, so a quoted name keeps its case;
// bare names (the sequence's) fold to lower case on both sides, which keeps them consistent.
class PostgresDialect : public SqlDialect
{
public:
    DbEngine engine() const override { return DbEngine::PostgreSql; }
    QString tableList() const override;
    QString dropSequence(const QString& name) const override;
    QString countRows(const QString& query) const override;
};
