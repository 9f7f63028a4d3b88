#pragma once

#include <memory>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

enum class DbEngine { Oracle, Sqlite, PostgreSql };

// Renders every statement text the program sends, for one database engine. Names passed in are the
// user's table and column names as the database lists them; quoting happens here and nowhere else.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;
    virtual DbEngine engine() const = 0;

    // The tables the connected user owns, one name per row in column 0, in the database's own order.
    virtual QString tableList() const = 0;
    // Drops a sequence by its bare name; empty when the engine has no sequences.
    virtual QString dropSequence(const QString& name) const = 0;
    // One row, one column: the number of rows the query returns.
    virtual QString countRows(const QString& query) const;
    // The rows offset .. offset+limit-1 of a query, as a statement that finishes; empty when the engine
    // lets a reader stay open beside writers, so the caller may simply keep one query open.
    virtual QString pageOfRows(const QString& query, int limit, qint64 offset) const;

    // A name as a quoted identifier. Throws DbError for a name holding a double quote, which no
    // quoting can carry.
    QString quoteIdentifier(const QString& name) const;
    // A text as a string literal, apostrophes doubled.
    static QString quoteLiteral(const QString& text);

    static const SqlDialect& forEngine(DbEngine engine);

    // The column names of a table, one per row in column 0, in the table's own column order. Throws
    // DbError for a name holding a double quote.
    virtual QString columnList(const QString& table) const = 0;
    // Every row and column of a table, for the preview. Throws DbError for a name holding a double quote.
    virtual QString preview(const QString& table) const;
    // --- The de-duplication run. {new} is the new table, {src} the chosen one; number is the column (or
    // row identity) that numbers the copy's rows. ---
    // DROP TABLE "{new}"
    QString dropTable(const QString& table) const;
    // CREATE TABLE "{new}" AS SELECT * from "{src}": a copy of the columns and rows, in the source's order.
    QString copyTable(const QString& newTable, const QString& source) const;
    // The copy without the rows whose identity is listed (the plain copy when none is); for engines that
    // let a query reach each row's identity (rowIdentityNames()).
    QString copyTableWithout(const QString& newTable, const QString& source, const QString& identity,
                             const QList<qint64>& identities) const;
    // The copy with a last column holding each row's number (1, 2, ...), for engines without sequences
    // when no row identity can be reached; empty where the engine numbers with a sequence.
    virtual QString copyTableNumbered(const QString& newTable, const QString& source,
                                      const QString& numberColumn) const;
    // Whether the run numbers the copy from the sequence while making it (copyTableNumberedFrom) instead
    // of numbering it afterwards (addNumberColumn, numberRows).
    virtual bool numbersWhileCopying() const;
    // The copy with a last column numbered from the sequence as the rows are copied, in the source's
    // order; empty where the engine does not number while copying.
    virtual QString copyTableNumberedFrom(const QString& newTable, const QString& source, const QString& numberColumn,
                                          const QString& sequence) const;
    // CREATE SEQUENCE {name} START WITH 1; empty when the engine has no sequences.
    virtual QString createSequence(const QString& name) const;
    // ALTER TABLE "{new}" ADD "{column}" INT
    QString addNumberColumn(const QString& table, const QString& column) const;
    // Numbers every row from the sequence; empty when the engine has no sequences.
    virtual QString numberRows(const QString& table, const QString& column, const QString& sequence) const;
    // An index on the number column, so the deletions find their rows without scanning the table.
    QString indexNumberColumn(const QString& table, const QString& column, const QString& index) const;
    // Gathers the statistics that let the deletions use that index; empty where the engine needs none.
    virtual QString analyzeNumberColumn(const QString& table, const QString& column) const;
    // Drops that index; empty where dropping the column drops it too.
    virtual QString dropNumberIndex(const QString& index) const;
    // One chosen column as the key query reads it: its quoted name, or, for a column that holds only
    // texts (textOnly), an expression that hands them over faster but as exactly (see keyTextAsBytes()).
    virtual QString keyColumn(const QString& column, bool textOnly) const;
    // Whether the key query hands texts over as bytes (in the database's encoding), so that byte values
    // are to be compared as such.
    virtual bool keyTextAsBytes() const;
    // SELECT "{number}", "A", "B" FROM "{table}" ORDER BY "{number}": the keys with the number of their row.
    // textOnly names (lower-case) the columns that can hold nothing but texts and nulls.
    QString numberedKeyQuery(const QString& table, const QString& number, const QStringList& columns,
                             const QSet<QString>& textOnly = {}) const;
    // DELETE FROM "{new}" WHERE "{number}" IN (p1, p2, ...)
    QString deleteRows(const QString& table, const QString& number, const QList<qint64>& positions) const;
    // The most positions one deletion may list.
    virtual int deleteBatchSize() const = 0;
    // ALTER TABLE "{new}" DROP COLUMN "{column}"
    QString dropNumberColumn(const QString& table, const QString& column) const;
    // SELECT * FROM "{new}"
    QString selectAll(const QString& table) const;
    // Names under which the engine lets a query reach a table's own row identity, first choice first;
    // empty when rows must be numbered instead. A column of the same name hides the identity.
    virtual QStringList rowIdentityNames() const;
    // One row per column of a table: its name, and 1 when it can hold only texts and nulls (else 0); the
    // identity names too when the table has no row identity. Empty where rowIdentityNames() is empty.
    virtual QString columnNamesOf(const QString& table) const;
};

class OracleDialect : public SqlDialect
{
public:
    DbEngine engine() const override { return DbEngine::Oracle; }
    QString tableList() const override;
    QString dropSequence(const QString& name) const override;

    QString columnList(const QString& table) const override;
    // --- The de-duplication run ---
    QString createSequence(const QString& name) const override;
    QString numberRows(const QString& table, const QString& column, const QString& sequence) const override;
    int deleteBatchSize() const override;
};

class SqliteDialect : public SqlDialect
{
public:
    DbEngine engine() const override { return DbEngine::Sqlite; }
    QString tableList() const override;
    QString dropSequence(const QString& name) const override;
    QString pageOfRows(const QString& query, int limit, qint64 offset) const override;

    QString columnList(const QString& table) const override;
    // --- The de-duplication run ---
    QString copyTableNumbered(const QString& newTable, const QString& source,
                              const QString& numberColumn) const override;
    QString dropNumberIndex(const QString& index) const override;
    QString keyColumn(const QString& column, bool textOnly) const override;
    bool keyTextAsBytes() const override;
    int deleteBatchSize() const override;
    QStringList rowIdentityNames() const override;
    QString columnNamesOf(const QString& table) const override;
};
