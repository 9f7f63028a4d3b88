#include "db/sqlitedialect.h"

int SqliteDialect::deleteBatchSize() const
{
    // Each statement commits on its own; fewer, longer lists save commits.
    return 10000;
}

QString SqliteDialect::tableList() const
{
    // sqlite_master lists tables in the order they were created; internal tables are not the user's.
    return QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
}

QString SqliteDialect::columnList(const QString& table) const
{
    quoteIdentifier(table);
    return QStringLiteral("SELECT name FROM pragma_table_info(%1) ORDER BY cid").arg(quoteLiteral(table));
}

QString SqliteDialect::pageOfRows(const QString& query, int limit, qint64 offset) const
{
    return QStringLiteral("SELECT * FROM (%1) LIMIT %2 OFFSET %3")
        .arg(query, QString::number(limit), QString::number(offset));
}

QString SqliteDialect::keyColumn(const QString& column, bool textOnly) const
{
    // Texts handed over as blobs skip the conversion to UTF-16 and read much faster. Only for columns of
    // text affinity, which turn numbers into texts as they store them: the text SQLite makes of a real
    // number elsewhere would be rounded.
    const QString name = quoteIdentifier(column);
    return textOnly ? QStringLiteral("CAST(%1 AS BLOB)").arg(name) : name;
}

QString SqliteDialect::copyTableNumbered(const QString& newTable, const QString& source,
                                         const QString& numberColumn) const
{
    return QStringLiteral("CREATE TABLE %1 AS SELECT *, ROW_NUMBER() OVER () AS %2 FROM %3")
        .arg(quoteIdentifier(newTable), quoteIdentifier(numberColumn), quoteIdentifier(source));
}

QStringList SqliteDialect::rowIdentityNames() const
{
    return {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")};
}

QString SqliteDialect::columnNamesOf(const QString& table) const
{
    // Text affinity: a declared type naming CHAR, CLOB or TEXT but not INT. A table WITHOUT ROWID has no
    // row identity at all: it is listed as if columns hid every name of it.
    return QStringLiteral("SELECT name, type NOT LIKE '%INT%' AND (type LIKE '%CHAR%' OR type LIKE '%CLOB%' OR "
                          "type LIKE '%TEXT%') FROM pragma_table_info(%1) UNION ALL SELECT n.column1, 0 FROM "
                          "pragma_table_list(%1) AS l, (VALUES ('rowid'), ('_rowid_'), ('oid')) AS n "
                          "WHERE l.wr AND l.schema = 'main'")
        .arg(quoteLiteral(table));
}
