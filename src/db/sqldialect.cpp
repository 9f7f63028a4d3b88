#include "db/sqldialect.h"

#include "db/dberror.h"
#include "db/oracledialect.h"
#include "db/postgresdialect.h"
#include "db/sqlitedialect.h"

namespace {

QString numberList(const QList<qint64>& numbers)
{
    QString list;
    list.reserve(numbers.size() * 9);
    for (const qint64 number : numbers) {
        if (!list.isEmpty())
            list += QStringLiteral(", ");
        list += QString::number(number);
    }
    return list;
}

} // namespace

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

void SqlDialect::unsupported(const QString& what)
{
    throw DbError(QStringLiteral("This database engine cannot %1.").arg(what));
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

QString SqlDialect::preview(const QString& table) const
{
    return selectAll(table);
}

QString SqlDialect::countRows(const QString& query) const
{
    return QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(query);
}

QString SqlDialect::pageOfRows(const QString&, int, qint64) const
{
    unsupported(QStringLiteral("read a query a page at a time"));
}

QString SqlDialect::dropTable(const QString& table) const
{
    return QStringLiteral("DROP TABLE %1").arg(quoteIdentifier(table));
}

QString SqlDialect::copyTable(const QString& newTable, const QString& source) const
{
    return QStringLiteral("CREATE TABLE %1 AS SELECT * from %2")
        .arg(quoteIdentifier(newTable), quoteIdentifier(source));
}

ExclusionBinding SqlDialect::exclusionBinding() const
{
    unsupported(QStringLiteral("set rows aside by their identity"));
}

QString SqlDialect::makeExclusionTable() const
{
    unsupported(QStringLiteral("make a table of rows to leave out"));
}

QString SqlDialect::fillExclusionsInBulk() const
{
    unsupported(QStringLiteral("fill a table in bulk"));
}

QString SqlDialect::fillExclusions(const QList<qint64>& identities) const
{
    QStringList rows;
    for (const qint64 identity : identities)
        rows << QStringLiteral("(%1)").arg(quoteLiteral(identityText(identity)));
    return QStringLiteral("INSERT INTO %1 (id) VALUES %2").arg(exclusionSet(), rows.join(QStringLiteral(", ")));
}

QString SqlDialect::identityText(qint64 identity) const
{
    return QString::number(identity);
}

QString SqlDialect::copyTableExcluding(const QString& newTable, const QString& source, const QString& identity,
                                       bool none) const
{
    const QString copy = copyTable(newTable, source);
    if (none)
        return copy;
    return QStringLiteral("%1 WHERE NOT %2(%3)").arg(copy, exclusionSet(), quoteIdentifier(identity));
}

QString SqlDialect::estimatedRows(const QString& table, const QString&) const
{
    return QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoteIdentifier(table));
}

QString SqlDialect::addNumberColumn(const QString& table, const QString& column) const
{
    return QStringLiteral("ALTER TABLE %1 ADD %2 INT").arg(quoteIdentifier(table), quoteIdentifier(column));
}

QString SqlDialect::indexNumberColumn(const QString& table, const QString& column, const QString& index) const
{
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(index, quoteIdentifier(table), quoteIdentifier(column));
}

QString SqlDialect::dropNumberIndex(const QString& index) const
{
    return QStringLiteral("DROP INDEX %1").arg(index);
}

bool SqlDialect::sameColumnName(const QString& a, const QString& b) const
{
    return a == b;
}

QString SqlDialect::keyColumn(const QString& column, const QString&) const
{
    return quoteIdentifier(column);
}

QString SqlDialect::numberedKeyQuery(const QString& table, const QString& number, const QStringList& columns,
                                     const QHash<QString, QString>& types, bool ordered) const
{
    QStringList selected{quoteIdentifier(number)};
    for (const QString& column : columns)
        selected << keyColumn(column, types.value(column));
    const QString query =
        QStringLiteral("SELECT %1 FROM %2").arg(selected.join(QStringLiteral(", ")), quoteIdentifier(table));
    return ordered ? QStringLiteral("%1 ORDER BY %2").arg(query, quoteIdentifier(number)) : query;
}

QString SqlDialect::numberedReadKeyQuery(const QString& source, const QString& number, const QStringList& columns) const
{
    QStringList selected{quoteIdentifier(number)};
    for (const QString& column : columns)
        selected << quoteIdentifier(column);
    return QStringLiteral("SELECT %1 FROM (SELECT ROW_NUMBER() OVER () AS %2, * FROM %3) ORDER BY %2")
        .arg(selected.join(QStringLiteral(", ")), quoteIdentifier(number), quoteIdentifier(source));
}

QString SqlDialect::copyNumberedReadExcluding(const QString& newTable, const QString& source, const QString& number,
                                              const QStringList& columns, bool none) const
{
    // The same numbered read as the key query's, so every number names the same row.
    QStringList selected;
    for (const QString& column : columns)
        selected << quoteIdentifier(column);
    const QString copy =
        QStringLiteral("CREATE TABLE %1 AS SELECT %2 FROM (SELECT ROW_NUMBER() OVER () AS %3, * FROM %4)")
            .arg(quoteIdentifier(newTable), selected.join(QStringLiteral(", ")), quoteIdentifier(number),
                 quoteIdentifier(source));
    if (none)
        return copy;
    return QStringLiteral("%1 WHERE NOT %2(%3)").arg(copy, exclusionSet(), quoteIdentifier(number));
}

QString SqlDialect::groupingKey(const QStringList& columns, const QHash<QString, QString>&) const
{
    QStringList keys;
    for (const QString& column : columns)
        keys << quoteIdentifier(column);
    return keys.join(QStringLiteral(", "));
}

QString SqlDialect::firstRowIdentity(const QString& identity) const
{
    return quoteIdentifier(identity);
}

QStringList SqlDialect::copyFirstOfEachGroup(const QString& newTable, const QString& source, const QString& identity,
                                             const QString& groupingKey) const
{
    return {QStringLiteral("%1 WHERE %2 IN (SELECT MIN(%2) FROM %3 GROUP BY %4)")
                .arg(copyTable(newTable, source), identity, quoteIdentifier(source), groupingKey)};
}

QString SqlDialect::copyNumberedReadFirstOfEachGroup(const QString& newTable, const QString& source,
                                                     const QString& number, const QStringList& columns,
                                                     const QString& groupingKey) const
{
    QStringList selected;
    for (const QString& column : columns)
        selected << quoteIdentifier(column);
    const QString numbered = QStringLiteral("(SELECT ROW_NUMBER() OVER () AS %1, * FROM %2)")
                                 .arg(quoteIdentifier(number), quoteIdentifier(source));
    return QStringLiteral("CREATE TABLE %1 AS SELECT %2 FROM %3 WHERE %4 IN (SELECT MIN(%4) FROM %3 GROUP BY %5)")
        .arg(quoteIdentifier(newTable), selected.join(QStringLiteral(", ")), numbered, quoteIdentifier(number),
             groupingKey);
}

QStringList SqlDialect::beginSnapshot(const QString&) const
{
    unsupported(QStringLiteral("hold a read and a copy in one snapshot"));
}

QString SqlDialect::commit() const
{
    return QStringLiteral("COMMIT");
}

QString SqlDialect::rollback() const
{
    return QStringLiteral("ROLLBACK");
}

QString SqlDialect::deleteRows(const QString& table, const QString& number, const QList<qint64>& positions) const
{
    return QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)")
        .arg(quoteIdentifier(table), quoteIdentifier(number), numberList(positions));
}

QString SqlDialect::dropNumberColumn(const QString& table, const QString& column) const
{
    return QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quoteIdentifier(table), quoteIdentifier(column));
}

QString SqlDialect::selectAll(const QString& table) const
{
    return QStringLiteral("SELECT * FROM %1").arg(quoteIdentifier(table));
}

QString SqlDialect::createSequence(const QString&) const
{
    unsupported(QStringLiteral("make sequences"));
}

QString SqlDialect::dropSequence(const QString&) const
{
    unsupported(QStringLiteral("drop sequences"));
}

QString SqlDialect::numberRows(const QString&, const QString&, const QString&) const
{
    unsupported(QStringLiteral("number rows from a sequence"));
}

QString SqlDialect::copyTableNumberedFrom(const QString&, const QString&, const QString&, const QString&) const
{
    unsupported(QStringLiteral("number a copy from a sequence"));
}

QStringList SqlDialect::rowIdentityNames() const
{
    unsupported(QStringLiteral("name a row by its identity"));
}

QString SqlDialect::hasRowIdentity(const QString&) const
{
    unsupported(QStringLiteral("name a row by its identity"));
}

QString SqlDialect::waitForOtherRuns() const
{
    unsupported(QStringLiteral("let runs wait for each other"));
}

QString SqlDialect::lockWaitOf(int) const
{
    unsupported(QStringLiteral("tell whether another connection waits for a lock"));
}

QString SqlDialect::letOtherRunsGoOn() const
{
    unsupported(QStringLiteral("let runs wait for each other"));
}

QString SqlDialect::analyzeNumberColumn(const QString&, const QString&) const
{
    unsupported(QStringLiteral("gather statistics of a column"));
}
