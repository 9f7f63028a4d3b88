#pragma once

#include <memory>

#include <QString>

enum class DbEngine { Oracle, Sqlite };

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
};

class OracleDialect : public SqlDialect
{
public:
    DbEngine engine() const override { return DbEngine::Oracle; }
    QString tableList() const override;
    QString dropSequence(const QString& name) const override;

    QString columnList(const QString& table) const override;
};

class SqliteDialect : public SqlDialect
{
public:
    DbEngine engine() const override { return DbEngine::Sqlite; }
    QString tableList() const override;
    QString dropSequence(const QString& name) const override;
    QString pageOfRows(const QString& query, int limit, qint64 offset) const override;

    QString columnList(const QString& table) const override;
};
