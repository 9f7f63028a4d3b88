#pragma once

#include "db/sqldialect.h"

// Oracle: the statement texts exactly as the program has always sent them, names quoted. The run copies
// the table, then numbers the copy's rows from a sequence. Tables stay unqualified: a table of the user's
// own schema comes before any public synonym of its name, and a private synonym cannot share its name, so
// a bare name always reaches the table listed from USER_TABLES.
class OracleDialect : public SqlDialect
{
public:
    DbEngine engine() const override { return DbEngine::Oracle; }
    RowNumbering rowNumbering() const override { return RowNumbering::SequenceAfterCopy; }
    int deleteBatchSize() const override;
    // 128 bytes from release 12.2 on (30 before, where the server itself refuses a longer name).
    int maxNameBytes() const override { return 128; }
    int maxResultColumns() const override { return 1000; }
    bool supports(Capability capability) const override;

    QString tableList() const override;
    QString columnList(const TableName& table) const override;
    QString tableNamed(const TableName& name) const override;
    QString tableColumns(const TableName& table) const override;
    QString keyColumn(const QString& column, const ColumnType& type) const override;
    // ROWID names each row; Oracle's own comparison already takes '' for null and numbers by value.

    QString aliased(const QString& source, const QString& alias) const override;
    QString selectValue(const QString& expression) const override;
    // ROWNUM numbers the rows of a plain read.
    RowSource tableRows(const TableName& table, const QString& identityName) const override;
    RowSource numberedRows(const TableName& table, const QString& number, const QStringList& columns) const override;
    QString whyNotGroupedExactly(const QString& column, const ColumnType& type) const override;
    QString createSequence(const QString& name) const override;
    QString dropSequence(const QString& name) const override;
    QString numberRows(const TableName& table, const QString& column, const QString& sequence) const override;

protected:
    QString groupedColumn(const QString& key, const ColumnType& type, const KeyRule& rule,
                          const FoldingExceptions& exceptions) const override;
    QString trimmedText(const QString& text) const override;
    QString lowerCaseText(const QString& text) const override;
    QString replacedText(const QString& text, const QString& from, const QString& to) const override;
    QString translatedText(const QString& text, const QString& from, const QString& to) const override;
};
