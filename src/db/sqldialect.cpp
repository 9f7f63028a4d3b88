/*
 * Base SqlDialect statements shared by the engines, written in standard SQL from names quoted
 * here, plus defaults that throw DbError through unsupported for what the base cannot write. An
 * engine's dialect overrides what its SQL writes otherwise. The run statements here are built from
 * virtual parts (quoteTable, identityLiteral, fillExclusions, keyColumn, rowNumber, aliased,
 * exclusionSet's table), so overriding a part changes every statement that uses it.
 */
#include "db/sqldialect.h"

#include "db/dberror.h"
#include "db/engine.h"

namespace {

// Splits numbers into consecutive runs of at most batchSize, in their order. 2,500 numbers with
// 1,000 give 1,000, 1,000 and 500, and no numbers give no batch. batchSize must be above zero, or
// first never advances.
QList<QList<qint64>> inBatches(const QList<qint64>& numbers, int batchSize)
{
    QList<QList<qint64>> batches;
    for (qsizetype first = 0; first < numbers.size(); first += batchSize)
        batches.append(numbers.mid(first, batchSize));
    return batches;
}

// The numbers as decimal texts joined by ", " for an IN list: {3, 17} gives "3, 17". Room is
// reserved for about nine characters a number.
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

// Reads the family name a tableColumns query reports. Matching is exact and case-sensitive, so
// "Text" or any other spelling is Unknown.
ValueFamily ValueFamilyNamed(const QString& name)
{
    if (name == QLatin1String("text"))
        return ValueFamily::Text;
    if (name == QLatin1String("number"))
        return ValueFamily::Number;
    if (name == QLatin1String("bytes"))
        return ValueFamily::Bytes;
    if (name == QLatin1String("other"))
        return ValueFamily::Other;
    return ValueFamily::Unknown;
}

// Each engine's driver holds two dialects; throughOdbc picks the one for connections made through
// ODBC.
const SqlDialect& SqlDialect::forEngine(DbEngine engine, bool throughOdbc)
{
    const EngineDriver& driver = EngineFor(engine);
    return throughOdbc ? driver.odbcDialect() : driver.dialect();
}

// Every default below that the base cannot write ends here, so a missing capability surfaces as a
// DbError such as "This database engine cannot make sequences."
void SqlDialect::unsupported(const QString& what)
{
    throw DbError(QStringLiteral("This database engine cannot %1.").arg(what));
}

// The name goes between double quotes exactly as given, keeping its case and spaces. A name
// holding a double quote is refused, so the quoted name can never close early.
QString SqlDialect::quoteIdentifier(const QString& name) const
{
    if (name.contains(u'"'))
        throw DbError(QStringLiteral("The name %1 contains a double quote (\"), which cannot be used in a "
                                     "statement. Please rename it or choose another one.")
                          .arg(name));
    return u'"' + name + u'"';
}

// With a schema this gives "schema"."name"; each part passes quoteIdentifier and can throw as it
// does.
QString SqlDialect::quoteTable(const TableName& table) const
{
    const QString name = quoteIdentifier(table.name);
    return table.schema.isEmpty() ? name : quoteIdentifier(table.schema) + u'.' + name;
}

// Doubling each apostrophe keeps the text inside one literal: O'Brien becomes 'O''Brien'.
QString SqlDialect::quoteLiteral(const QString& text)
{
    QString inner = text;
    inner.replace(QStringLiteral("'"), QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

QString SqlDialect::preview(const TableName& table) const
{
    return selectAll(table);
}

// The query becomes a derived table with no alias of its own; PostgresDialect declares its own
// countRows.
QString SqlDialect::countRows(const QString& query) const
{
    return QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(query);
}

// The base has no paging syntax and throws; ResultModel asks for it once the dialect reports
// OpenReadBlocksWriters or DriverBuffersResults.
QString SqlDialect::pageOfRows(const QString&, int, qint64) const
{
    unsupported(QStringLiteral("read a query a page at a time"));
}

QString SqlDialect::dropTable(const TableName& table) const
{
    return QStringLiteral("DROP TABLE %1").arg(quoteTable(table));
}

QString SqlDialect::copyTable(const TableName& newTable, const TableName& source) const
{
    // No column types or constraints are written, so the engine takes them from the select.
    return QStringLiteral("CREATE TABLE %1 AS SELECT * from %2").arg(quoteTable(newTable), quoteTable(source));
}

ExclusionBinding SqlDialect::exclusionBinding() const
{
    unsupported(QStringLiteral("set rows aside by their identity"));
}

// Making the table always comes first, even with no identities. A non-empty bulk fill follows as
// one statement; otherwise there is one INSERT per batch. For 2,500 identities with
// deleteBatchSize 1,000: the make and three inserts.
QStringList SqlDialect::exclusionStatements(const RowSource& rows, const QList<qint64>& identities) const
{
    QStringList statements{makeExclusionTable(rows)};
    if (identities.isEmpty())
        return statements;
    if (const QString bulk = fillExclusionsInBulk(); !bulk.isEmpty())
        return statements << bulk;
    for (const QList<qint64>& batch : inBatches(identities, deleteBatchSize()))
        statements << fillExclusions(rows, batch);
    return statements;
}

QString SqlDialect::makeExclusionTable(const RowSource&) const
{
    unsupported(QStringLiteral("make a table of rows to leave out"));
}

// Each identity becomes its own bracketed row, written by identityLiteral. With the default table
// name, identities 4 and 9 give INSERT INTO verallion_excluded (id) VALUES (4), (9).
QString SqlDialect::fillExclusions(const RowSource& rows, const QList<qint64>& identities) const
{
    QStringList values;
    for (const qint64 identity : identities)
        values << QStringLiteral("(%1)").arg(identityLiteral(rows, identity));
    return QStringLiteral("INSERT INTO %1 (id) VALUES %2").arg(exclusionTable(), values.join(QStringLiteral(", ")));
}

// inSet false puts NOT in front. For an identity s."id", that gives NOT verallion_excluded(s."id")
// with the default set name.
QString SqlDialect::exclusionTest(const RowSource& rows, bool inSet) const
{
    return QStringLiteral("%1%2(%3)").arg(inSet ? QString() : QStringLiteral("NOT "), exclusionSet(), rows.identity);
}

QString SqlDialect::identityText(const RowSource&, qint64 identity) const
{
    return QString::number(identity);
}

// By default a literal is the identity's text; identityText and this are overridden separately
// where a statement writes the name otherwise.
QString SqlDialect::identityLiteral(const RowSource& rows, qint64 identity) const
{
    return identityText(rows, identity);
}

// The chosen table reads under alias s, with the identity reached as s. plus the quoted identity
// name, and every column as s.*.
RowSource SqlDialect::tableRows(const TableName& table, const QString& identityName) const
{
    return {aliased(quoteTable(table), QStringLiteral("s")),
            QStringLiteral("s.") + quoteIdentifier(identityName),
            QStringLiteral("s.*"),
            false,
            {}};
}

// ROW_NUMBER() OVER () has no ORDER BY, so the numbers follow the order the engine reads the table
// in. The derived table is aliased s. Its number is reached by the bare quoted name, and only the
// table's own columns are listed, so the number is not among them.
RowSource SqlDialect::numberedRows(const TableName& table, const QString& number, const QStringList& columns) const
{
    QStringList selected;
    for (const QString& column : columns)
        selected << quoteIdentifier(column);
    return {aliased(QStringLiteral("(SELECT ROW_NUMBER() OVER () AS %1, * FROM %2)")
                        .arg(quoteIdentifier(number), quoteTable(table)),
                    QStringLiteral("s")),
            quoteIdentifier(number),
            selected.join(QStringLiteral(", ")),
            true,
            {}};
}

// The copy is used as it stands, with no alias: its own column is the identity and * the columns.
RowSource SqlDialect::rowsNumberedBy(const TableName& table, const QString& column) const
{
    return {quoteTable(table), quoteIdentifier(column), QStringLiteral("*"), true, {}};
}

// The first column is always the row's name as rowNumber reads it, then one keyColumn per chosen
// column, with its type looked up by name. An order of "-" leaves out ORDER BY, an empty one
// orders by the identity, and any other is used as given.
QString SqlDialect::keyQuery(const RowSource& rows, const QStringList& columns, const ColumnTypes& types,
                             const QString& order) const
{
    QStringList selected{rowNumber(rows.identity)};
    for (const QString& column : columns)
        selected << keyColumn(column, types.value(column));
    const QString query = QStringLiteral("SELECT %1 FROM %2").arg(selected.join(QStringLiteral(", ")), rows.from);
    if (order == QLatin1String("-"))
        return query;
    return QStringLiteral("%1 ORDER BY %2").arg(query, order.isEmpty() ? rows.identity : order);
}

// The base counts every row exactly; identity is not used.
QString SqlDialect::estimatedRows(const TableName& table, const QString&) const
{
    return QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoteTable(table));
}

QString SqlDialect::addNumberColumn(const TableName& table, const QString& column) const
{
    return QStringLiteral("ALTER TABLE %1 ADD %2 INT").arg(quoteTable(table), quoteIdentifier(column));
}

// The index name goes in bare, so the engine applies its rule for unquoted names; the table and
// column are quoted.
QString SqlDialect::indexNumberColumn(const TableName& table, const QString& column, const QString& index) const
{
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(index, quoteTable(table), quoteIdentifier(column));
}

QString SqlDialect::dropNumberIndex(const QString& index) const
{
    return QStringLiteral("DROP INDEX %1").arg(index);
}

// Exact comparison: "Name" and "name" differ here, and sameTableName uses the same rule unless
// overridden.
bool SqlDialect::sameColumnName(const QString& a, const QString& b) const
{
    return a == b;
}

QString SqlDialect::keyColumn(const QString& column, const ColumnType&) const
{
    return quoteIdentifier(column);
}

// Without orderBy only the identity orders. With it, that column comes first, then the identity.
// For the first row on an engine without NullsComeFirst, orderBy price gives "price" ASC NULLS
// FIRST, then the identity; for the last, "price" DESC NULLS LAST, then the identity DESC.
QString SqlDialect::keepOrder(const QString& identity, bool last, const QString& orderBy) const
{
    const QString byIdentity = last ? identity + QStringLiteral(" DESC") : identity;
    if (orderBy.isEmpty())
        return byIdentity;
    QString direction = last ? QStringLiteral("DESC") : QStringLiteral("ASC");
    if (!supports(Capability::NullsComeFirst))
        direction += last ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
    return QStringLiteral("%1 %2, %3").arg(quoteIdentifier(orderBy), direction, byIdentity);
}

QString SqlDialect::aliased(const QString& source, const QString& alias) const
{
    return QStringLiteral("%1 AS %2").arg(source, alias);
}

QString SqlDialect::selectValue(const QString& expression) const
{
    return QStringLiteral("SELECT %1").arg(expression);
}

// WHERE 1 = 0 selects no row, so only the columns of the copy are made.
QString SqlDialect::copyNoRows(const TableName& table, const TableName& source) const
{
    return copyTable(table, source) + QStringLiteral(" WHERE 1 = 0");
}

// SELECT * takes every column, the number column too. Numbers {9, 2} give WHERE "n" IN (9, 2)
// ORDER BY "n", so rows arrive in number order, not list order.
QString SqlDialect::insertNumberedRows(const TableName& table, const TableName& source, const QString& number,
                                       const QList<qint64>& numbers) const
{
    return QStringLiteral("INSERT INTO %1 SELECT * FROM %2 WHERE %3 IN (%4) ORDER BY %3")
        .arg(quoteTable(table), quoteTable(source), quoteIdentifier(number), numberList(numbers));
}

// The inner query has one row per group of more than one row, holding its size. The outer query
// counts those groups and sums their rows, with COALESCE giving 0 where no group repeats. Groups
// of sizes 3, 1 and 2 give 2 and 5.
QString SqlDialect::countGroupsWithRepeats(const RowSource& rows, const QString& groupingKey) const
{
    return QStringLiteral("SELECT COUNT(*), COALESCE(SUM(n), 0) FROM %1")
        .arg(aliased(QStringLiteral("(SELECT COUNT(*) AS n FROM %1 GROUP BY %2 HAVING COUNT(*) > 1)")
                         .arg(rows.from, groupingKey),
                     QStringLiteral("g")));
}

// One window, partitioned by the grouping key and ordered by order, gives each row its group's
// first name and its rank. A second partition without order gives the group's size. The outer
// query keeps groups of more than one row and ranks up to ranks, then sorts by kept name and rank.
// With ranks 2, a group of five shows two rows.
QString SqlDialect::rowsOfGroupsWithRepeats(const RowSource& rows, const QString& groupingKey, const QString& order,
                                            const QStringList& names, int ranks) const
{
    const QString window = QStringLiteral("OVER (PARTITION BY %1 ORDER BY %2)").arg(groupingKey, order);
    const QString ranked =
        QStringLiteral("(SELECT FIRST_VALUE(%1) %2 AS %3, ROW_NUMBER() %2 AS %4, COUNT(*) OVER (PARTITION BY %5) AS "
                       "%6, s.* FROM %7)")
            .arg(rowNumber(rows.identity), window, quoteIdentifier(names.value(0)), quoteIdentifier(names.value(1)),
                 groupingKey, quoteIdentifier(names.value(2)), rows.from);
    return QStringLiteral("SELECT * FROM %1 WHERE %2 > 1 AND %3 <= %4 ORDER BY %5, %3")
        .arg(aliased(ranked, QStringLiteral("w")), quoteIdentifier(names.value(2)), quoteIdentifier(names.value(1)),
             QString::number(ranks), quoteIdentifier(names.value(0)));
}

// Every identity is written by identityLiteral. The name comes first, as rowNumber reads it, then
// s.*, and rows are sorted by identity, whatever the list's order.
QString SqlDialect::rowsWithIdentities(const RowSource& rows, const QList<qint64>& identities) const
{
    QStringList literals;
    for (const qint64 value : identities)
        literals << identityLiteral(rows, value);
    return QStringLiteral("SELECT %1, s.* FROM %2 WHERE %3 IN (%4) ORDER BY %3")
        .arg(rowNumber(rows.identity), rows.from, rows.identity, literals.join(QStringLiteral(", ")));
}

QStringList SqlDialect::beginReadSnapshot() const
{
    unsupported(QStringLiteral("hold several reads in one snapshot"));
}

QStringList SqlDialect::beginSnapshot(const TableName&) const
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

// The positions are not split here; deleteBatchSize is the most one call may list.
QString SqlDialect::deleteRows(const TableName& table, const QString& number, const QList<qint64>& positions) const
{
    return QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)")
        .arg(quoteTable(table), quoteIdentifier(number), numberList(positions));
}

QString SqlDialect::dropNumberColumn(const TableName& table, const QString& column) const
{
    return QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quoteTable(table), quoteIdentifier(column));
}

QString SqlDialect::selectAll(const TableName& table) const
{
    return QStringLiteral("SELECT * FROM %1").arg(quoteTable(table));
}

// Sequences and every statement down to reachedByDeletes have no base form: each throws through
// unsupported until a dialect overrides it.
QString SqlDialect::createSequence(const QString&) const
{
    unsupported(QStringLiteral("make sequences"));
}

QString SqlDialect::dropSequence(const QString&) const
{
    unsupported(QStringLiteral("drop sequences"));
}

QString SqlDialect::numberRows(const TableName&, const QString&, const QString&) const
{
    unsupported(QStringLiteral("number rows from a sequence"));
}

QString SqlDialect::copyTableNumberedFrom(const TableName&, const TableName&, const QString&, const QString&) const
{
    unsupported(QStringLiteral("number a copy from a sequence"));
}

QStringList SqlDialect::rowIdentityNames() const
{
    unsupported(QStringLiteral("name a row by its identity"));
}

QString SqlDialect::hasRowIdentity(const TableName&) const
{
    unsupported(QStringLiteral("name a row by its identity"));
}

// waitForOtherRuns and letOtherRunsGoOn throw the same text, so a dialect without runs in turn
// fails on whichever comes first.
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

QString SqlDialect::analyzeNumberColumn(const TableName&, const QString&) const
{
    unsupported(QStringLiteral("gather statistics of a column"));
}

// definitionFor and namesInSchema share one message, as both belong to copying a table's
// definition.
TableDefinition SqlDialect::definitionFor(const TableName&, const TableName&, const CatalogueReader&,
                                          const ObjectNamer&) const
{
    unsupported(QStringLiteral("copy a table's definition"));
}

QString SqlDialect::namesInSchema(const TableName&) const
{
    unsupported(QStringLiteral("copy a table's definition"));
}

QStringList SqlDialect::reachedByDeletes(const TableName&, const CatalogueReader&) const
{
    unsupported(QStringLiteral("clean a table in place"));
}
