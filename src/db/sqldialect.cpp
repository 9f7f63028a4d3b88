#include "sqldialect.h"

#include "dberror.h"

QString SqlDialect::countRows(const QString& query) const
{
    return QStringLiteral("SELECT COUNT(*) FROM (") + query + u')';
}

QString SqlDialect::pageOfRows(const QString&, int, qint64) const
{
    return {};
}

QString SqlDialect::quoteIdentifier(const QString& name) const
{
    if (name.contains(u'"'))
        throw DbError(QStringLiteral("The name %1 contains a double quote (\"), which cannot be used in a "
                                     "statement. Please rename it or choose another one.")
                          .arg(name));
    return u'"' + name + u'"';
}

QString SqlDialect::quoteLiteral(const QString& text)
{
    QString inner = text;
    inner.replace(QStringLiteral("'"), QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

const SqlDialect& SqlDialect::forEngine(DbEngine engine)
{
    static const OracleDialect oracle;
    static const SqliteDialect sqlite;
    switch (engine) {
    case DbEngine::Sqlite:
        return sqlite;
    case DbEngine::Oracle:
        break;
    }
    return oracle;
}

QString OracleDialect::tableList() const
{
    return QStringLiteral("select table_name from user_tables");
}

QString OracleDialect::dropSequence(const QString& name) const
{
    return QStringLiteral("DROP SEQUENCE ") + name;
}

QString SqliteDialect::tableList() const
{
    // sqlite_master lists tables in the order they were created; internal tables are not the user's.
    return QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
}

QString SqliteDialect::dropSequence(const QString&) const
{
    return {};
}

QString SqliteDialect::pageOfRows(const QString& query, int limit, qint64 offset) const
{
    return QStringLiteral("SELECT * FROM (%1) LIMIT %2 OFFSET %3").arg(query).arg(limit).arg(offset);
}

// ---------------------------------------------------------------------------------------------------
// The column page's statements.

QString SqlDialect::preview(const QString& table) const
{
    return QStringLiteral("SELECT * FROM ") + quoteIdentifier(table);
}

QString OracleDialect::columnList(const QString& table) const
{
    // No owner condition: same-named tables of other schemas the user can see add their columns too.
    quoteIdentifier(table); // refuses a name the preview could not carry either
    return QStringLiteral("SELECT COLUMN_NAME from ALL_TAB_COLUMNS where TABLE_NAME=") + quoteLiteral(table);
}

QString SqliteDialect::columnList(const QString& table) const
{
    quoteIdentifier(table);
    return QStringLiteral("SELECT name FROM pragma_table_info(") + quoteLiteral(table) +
           QStringLiteral(") ORDER BY cid");
}
