#include "sqldialect.h"

#include "dberror.h"
#include "postgresdialect.h"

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
    static const PostgresDialect postgres;
    switch (engine) {
    case DbEngine::Sqlite:
        return sqlite;
    case DbEngine::PostgreSql:
        return postgres;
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

// --- The de-duplication run ---

QString SqlDialect::dropTable(const QString& table) const
{
    return QStringLiteral("DROP TABLE ") + quoteIdentifier(table);
}

QString SqlDialect::copyTable(const QString& newTable, const QString& source) const
{
    return QStringLiteral("CREATE TABLE ") + quoteIdentifier(newTable) + QStringLiteral(" AS SELECT * from ") +
           quoteIdentifier(source);
}

QString SqlDialect::copyTableWithout(const QString& newTable, const QString& source, const QString& identity,
                                     const QList<qint64>& identities) const
{
    QString statement = copyTable(newTable, source);
    if (identities.isEmpty())
        return statement;
    statement += QStringLiteral(" WHERE ") + quoteIdentifier(identity) + QStringLiteral(" NOT IN (");
    statement.reserve(statement.size() + identities.size() * 9);
    for (qsizetype i = 0; i < identities.size(); ++i) {
        if (i)
            statement += QStringLiteral(", ");
        statement += QString::number(identities[i]);
    }
    return statement + u')';
}

QString SqlDialect::copyTableNumbered(const QString&, const QString&, const QString&) const
{
    return {};
}

bool SqlDialect::numbersWhileCopying() const
{
    return false;
}

QString SqlDialect::copyTableNumberedFrom(const QString&, const QString&, const QString&, const QString&) const
{
    return {};
}

QString SqlDialect::createSequence(const QString&) const
{
    return {};
}

QString SqlDialect::addNumberColumn(const QString& table, const QString& column) const
{
    return QStringLiteral("ALTER TABLE ") + quoteIdentifier(table) + QStringLiteral(" ADD ") + quoteIdentifier(column) +
           QStringLiteral(" INT");
}

QString SqlDialect::numberRows(const QString&, const QString&, const QString&) const
{
    return {};
}

QString SqlDialect::indexNumberColumn(const QString& table, const QString& column, const QString& index) const
{
    return QStringLiteral("CREATE INDEX ") + index + QStringLiteral(" ON ") + quoteIdentifier(table) +
           QStringLiteral(" (") + quoteIdentifier(column) + u')';
}

QString SqlDialect::analyzeNumberColumn(const QString&, const QString&) const
{
    return {};
}

QString SqlDialect::dropNumberIndex(const QString&) const
{
    return {};
}

QString SqlDialect::keyColumn(const QString& column, bool) const
{
    return quoteIdentifier(column);
}

bool SqlDialect::keyTextAsBytes() const
{
    return false;
}

QString SqlDialect::numberedKeyQuery(const QString& table, const QString& number, const QStringList& columns,
                                     const QSet<QString>& textOnly) const
{
    QString statement = QStringLiteral("SELECT ") + quoteIdentifier(number);
    for (const QString& column : columns)
        statement += QStringLiteral(", ") + keyColumn(column, textOnly.contains(column.toLower()));
    return statement + QStringLiteral(" FROM ") + quoteIdentifier(table) + QStringLiteral(" ORDER BY ") +
           quoteIdentifier(number);
}

QString SqlDialect::deleteRows(const QString& table, const QString& number, const QList<qint64>& positions) const
{
    QString list;
    list.reserve(positions.size() * 9);
    for (qint64 position : positions) {
        if (!list.isEmpty())
            list += QStringLiteral(", ");
        list += QString::number(position);
    }
    return QStringLiteral("DELETE FROM ") + quoteIdentifier(table) + QStringLiteral(" WHERE ") +
           quoteIdentifier(number) + QStringLiteral(" IN (") + list + u')';
}

QString SqlDialect::dropNumberColumn(const QString& table, const QString& column) const
{
    return QStringLiteral("ALTER TABLE ") + quoteIdentifier(table) + QStringLiteral(" DROP COLUMN ") +
           quoteIdentifier(column);
}

QString SqlDialect::selectAll(const QString& table) const
{
    return QStringLiteral("SELECT * FROM ") + quoteIdentifier(table);
}

QStringList SqlDialect::rowIdentityNames() const
{
    return {};
}

QString SqlDialect::columnNamesOf(const QString&) const
{
    return {};
}

QString OracleDialect::createSequence(const QString& name) const
{
    return QStringLiteral("CREATE SEQUENCE ") + name + QStringLiteral(" START WITH 1");
}

QString OracleDialect::numberRows(const QString& table, const QString& column, const QString& sequence) const
{
    return QStringLiteral("UPDATE ") + quoteIdentifier(table) + QStringLiteral(" SET ") + quoteIdentifier(column) +
           QStringLiteral(" = ") + sequence + QStringLiteral(".NEXTVAL");
}

int OracleDialect::deleteBatchSize() const
{
    return 1000; // the most expressions an IN list may hold (ORA-01795)
}

QString SqliteDialect::copyTableNumbered(const QString& newTable, const QString& source,
                                         const QString& numberColumn) const
{
    return QStringLiteral("CREATE TABLE ") + quoteIdentifier(newTable) +
           QStringLiteral(" AS SELECT *, ROW_NUMBER() OVER () AS ") + quoteIdentifier(numberColumn) +
           QStringLiteral(" FROM ") + quoteIdentifier(source);
}

QString SqliteDialect::dropNumberIndex(const QString& index) const
{
    // A column that an index covers cannot be dropped.
    return QStringLiteral("DROP INDEX ") + index;
}

QString SqliteDialect::keyColumn(const QString& column, bool textOnly) const
{
    // Texts handed over as blobs skip the conversion to UTF-16 and read much faster. Only for columns of
    // text affinity, which turn numbers into texts as they store them: the text SQLite makes of a real
    // number elsewhere would be rounded.
    const QString name = quoteIdentifier(column);
    return textOnly ? QStringLiteral("CAST(%1 AS BLOB)").arg(name) : name;
}

bool SqliteDialect::keyTextAsBytes() const
{
    return true;
}

int SqliteDialect::deleteBatchSize() const
{
    // Each statement commits on its own; fewer, longer lists save commits.
    return 10000;
}

QStringList SqliteDialect::rowIdentityNames() const
{
    return {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")};
}

QString SqliteDialect::columnNamesOf(const QString& table) const
{
    // Text affinity: a declared type naming CHAR, CLOB or TEXT but not INT. A table WITHOUT ROWID has no
    // row identity at all: it is listed as if columns hid every name of it.
    const QString name = quoteLiteral(table);
    return QStringLiteral("SELECT name, type NOT LIKE '%INT%' AND (type LIKE '%CHAR%' OR type LIKE '%CLOB%' OR "
                          "type LIKE '%TEXT%') FROM pragma_table_info(%1) UNION ALL SELECT n.column1, 0 FROM "
                          "pragma_table_list(%1) AS l, (VALUES ('rowid'), ('_rowid_'), ('oid')) AS n "
                          "WHERE l.wr AND l.schema = 'main'")
        .arg(name);
}
