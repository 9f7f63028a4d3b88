#pragma once

#include "db/sqldialect.h"

// PostgreSQL through Qt's QPSQL driver. Names are quoted as for Oracle, so a quoted name keeps its case;
// bare names (the sequence's and the index's) fold to lower case wherever they appear, which keeps them
// consistent. A run names the rows by their ctid, reading the keys and making the copy in one snapshot that
// keeps writers of the chosen table waiting; the sequence-numbered copy, as for Oracle but numbered while
// it is made, is still offered (SequenceWhileCopying).
class PostgresDialect : public SqlDialect
{
public:
    DbEngine engine() const override { return DbEngine::PostgreSql; }
    RowNumbering rowNumbering() const override { return RowNumbering::RowIdentity; }
    int deleteBatchSize() const override;
    // NAMEDATALEN - 1: a longer name would be cut short without a word.
    int maxNameBytes() const override { return 63; }
    int maxResultColumns() const override { return 1664; }
    bool supports(Capability capability) const override;

    // The session's own schema for temporary tables, which no table of the user's can shadow.
    QString exclusionTable() const override { return QStringLiteral("pg_temp.verallion_excluded"); }
    QString schemaQuery() const override;
    QString tableList() const override;
    QString columnList(const TableName& table) const override;
    QString tableNamed(const TableName& name) const override;
    QString tableColumns(const TableName& table) const override;
    QString countRows(const QString& query) const override;
    QStringList beforeCountingRows() const override { return {withServersWorkers()}; }

    QString createSequence(const QString& name) const override;
    QString dropSequence(const QString& name) const override;
    QString copyTableNumberedFrom(const TableName& newTable, const TableName& source, const QString& numberColumn,
                                  const QString& sequence) const override;
    QString analyzeNumberColumn(const TableName& table, const QString& column) const override;
    QString waitForOtherRuns() const override;
    QStringList rowIdentityNames() const override;
    QString hasRowIdentity(const TableName& table) const override;
    QStringList beginSnapshot(const TableName& table) const override;
    QString estimatedRows(const TableName& table, const QString& identity) const override;
    ExclusionBinding exclusionBinding() const override { return ExclusionBinding::TemporaryTable; }
    QString keyColumn(const QString& column, const ColumnType& type) const override;
    QString whyNotGroupedExactly(const QString& column, const ColumnType& type) const override;
    QStringList copyFirstOfEachGroup(const TableName& newTable, const RowSource& rows, const QString& groupingKey,
                                     const QString& order = {}, const TableName& removedTo = {},
                                     bool none = false) const override;
    QStringList beginReadSnapshot() const override;
    QString fillExclusionsInBulk() const override;
    QString identityText(const RowSource& rows, qint64 identity) const override;
    QString lockWaitOf(int serverProcessId) const override;
    QString letOtherRunsGoOn() const override;
    QStringList keepWritersOut(const TableName& table) const override;
    QStringList moveOthersOfEachGroup(const RowSource& rows, const QString& groupingKey, const QString& order,
                                      const TableName& removedTo, bool none = false) const override;

    // postgresdefinition.cpp: the table's definition from the catalogue.
    TableDefinition definitionFor(const TableName& source, const TableName& copy, const CatalogueReader& read,
                                  const ObjectNamer& name) const override;
    QString namesInSchema(const TableName& table) const override;
    QStringList reachedByDeletes(const TableName& table, const CatalogueReader& read) const override;

protected:
    QString groupedColumn(const QString& key, const ColumnType& type, const KeyRule& rule,
                          const FoldingExceptions& exceptions) const override;
    QString trimmedText(const QString& text) const override;
    QString lowerCaseText(const QString& text) const override;
    QString makeExclusionTable(const RowSource& rows) const override;
    QString identityLiteral(const RowSource& rows, qint64 identity) const override;
    QString exclusionTest(const RowSource& rows, bool inSet) const override;
    QString orderedCopy(const QString& statement, const RowSource& rows) const override;

private:
    // The server plan's set of rows to leave out: every row after the first of its group (with none, every
    // row of a group that repeats).
    QString othersOfEachGroup(const RowSource& rows, const QString& groupingKey, const QString& order, bool none) const;
    // The server's own number of parallel workers back for the statements that follow in the transaction,
    // where each has an ORDER BY of its own or no order to keep (the connection reads without them, see
    // PostgresEngine::prepareConnection).
    QString withServersWorkers() const;
};
