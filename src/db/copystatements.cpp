// The statements that copy a table's rows, leave some out, or move them: each written once over a RowSource,
// so that every way a run names rows (identities, a numbered read, a numbered copy) takes the same texts.

#include "db/sqldialect.h"

QString SqlDialect::copyInto(const TableName& table, const RowSource& rows) const
{
    if (rows.into.isEmpty())
        return QStringLiteral("CREATE TABLE %1 AS SELECT %2 FROM %3").arg(quoteTable(table), rows.selected, rows.from);
    QStringList names;
    QStringList read;
    for (const QString& column : rows.into) {
        names << quoteIdentifier(column);
        read << QStringLiteral("s.") + quoteIdentifier(column);
    }
    return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
        .arg(quoteTable(table), names.join(QStringLiteral(", ")), read.join(QStringLiteral(", ")), rows.from);
}

QString SqlDialect::copyExcluding(const TableName& newTable, const RowSource& rows, bool none) const
{
    const QString copy = copyInto(newTable, rows);
    if (none)
        return copy;
    return orderedCopy(QStringLiteral("%1 WHERE %2").arg(copy, exclusionTest(rows, false)), rows);
}

QString SqlDialect::copyIncluding(const TableName& table, const RowSource& rows, bool none) const
{
    const QString copy = copyInto(table, rows);
    if (none)
        return copy + QStringLiteral(" WHERE 1 = 0");
    return orderedCopy(QStringLiteral("%1 WHERE %2").arg(copy, exclusionTest(rows, true)), rows);
}

QString SqlDialect::emptyCopy(const TableName& table, const RowSource& rows) const
{
    return QStringLiteral("CREATE TABLE %1 AS SELECT %2 FROM %3 WHERE 1 = 0")
        .arg(quoteTable(table), rows.selected, rows.from);
}

QString SqlDialect::orderedCopy(const QString& statement, const RowSource&) const
{
    return statement;
}

namespace {

// The identities of the rows ranked after the first of their group.
QString othersOfGroups(const SqlDialect& dialect, const QString& from, const QString& identity,
                       const QString& groupingKey, const QString& order)
{
    return QStringLiteral("SELECT id FROM %1 WHERE n > 1")
        .arg(dialect.aliased(QStringLiteral("(SELECT %1 AS id, ROW_NUMBER() OVER (PARTITION BY %2 ORDER BY %3) AS n "
                                            "FROM %4)")
                                 .arg(identity, groupingKey, order, from),
                             QStringLiteral("w")));
}

// The identities of every row of a group that has more than one.
QString rowsOfRepeatedGroups(const SqlDialect& dialect, const QString& from, const QString& identity,
                             const QString& groupingKey)
{
    return QStringLiteral("SELECT id FROM %1 WHERE n > 1")
        .arg(dialect.aliased(QStringLiteral("(SELECT %1 AS id, COUNT(*) OVER (PARTITION BY %2) AS n FROM %3)")
                                 .arg(identity, groupingKey, from),
                             QStringLiteral("w")));
}

// The name of the first row of each group (of the rows alone in theirs, with alone), as an IN list reads it.
QString firstRowsOfGroups(const SqlDialect& dialect, const RowSource& rows, const QString& groupingKey,
                          bool alone = false)
{
    return QStringLiteral("SELECT MIN(%1) FROM %2 GROUP BY %3%4%5")
        .arg(rows.identity, rows.from, groupingKey, alone ? QStringLiteral(" HAVING COUNT(*) = 1") : QString(),
             dialect.supports(Capability::FillsListsInOrder) ? QStringLiteral(" ORDER BY 1") : QString());
}

} // namespace

QStringList SqlDialect::copyFirstOfEachGroup(const TableName& newTable, const RowSource& rows,
                                             const QString& groupingKey, const QString& order,
                                             const TableName& removedTo, bool none) const
{
    const QString copy = copyInto(newTable, rows);
    const bool window = supports(Capability::GroupsByWindow);
    if (none && window) {
        const QString repeated = rowsOfRepeatedGroups(*this, rows.from, rows.identity, groupingKey);
        QStringList statements{QStringLiteral("%1 WHERE %2 NOT IN (%3)").arg(copy, rows.identity, repeated)};
        if (!removedTo.name.isEmpty())
            statements << QStringLiteral("%1 WHERE %2 IN (%3)").arg(copyInto(removedTo, rows), rows.identity, repeated);
        return statements;
    }
    if (none) {
        // The rows alone in their group; a plain read of the table in its order keeps those.
        const QString alone = firstRowsOfGroups(*this, rows, groupingKey, true);
        QStringList statements{QStringLiteral("%1 WHERE %2 IN (%3)").arg(copy, rows.identity, alone)};
        if (!removedTo.name.isEmpty())
            statements
                << QStringLiteral("%1 WHERE %2 NOT IN (%3)").arg(copyInto(removedTo, rows), rows.identity, alone);
        return statements;
    }
    if (order.isEmpty() && removedTo.name.isEmpty() && !window)
        return {QStringLiteral("%1 WHERE %2 IN (%3)")
                    .arg(copy, rows.identity, firstRowsOfGroups(*this, rows, groupingKey))};
    const QString others =
        othersOfGroups(*this, rows.from, rows.identity, groupingKey, order.isEmpty() ? rows.identity : order);
    QStringList statements{QStringLiteral("%1 WHERE %2 NOT IN (%3)").arg(copy, rows.identity, others)};
    if (!removedTo.name.isEmpty())
        statements << QStringLiteral("%1 WHERE %2 IN (%3)").arg(copyInto(removedTo, rows), rows.identity, others);
    return statements;
}

QStringList SqlDialect::moveOthersOfEachGroup(const RowSource& rows, const QString& groupingKey, const QString& order,
                                              const TableName& removedTo, bool none) const
{
    // As the copy of the first rows finds them: the first of each group in the table's order by the lowest
    // name, which the database finds at once, any other order by a window that ranks each group; keeping
    // none, every row but those alone in their group.
    const bool window = supports(Capability::GroupsByWindow);
    const QString others =
        none && window
            ? QStringLiteral("IN (%1)").arg(rowsOfRepeatedGroups(*this, rows.from, rows.identity, groupingKey))
        : none ? QStringLiteral("NOT IN (%1)").arg(firstRowsOfGroups(*this, rows, groupingKey, true))
        : order.isEmpty() && !window
            ? QStringLiteral("NOT IN (%1)").arg(firstRowsOfGroups(*this, rows, groupingKey))
            : QStringLiteral("IN (%1)").arg(othersOfGroups(*this, rows.from, rows.identity, groupingKey,
                                                           order.isEmpty() ? rows.identity : order));
    return {QStringLiteral("%1 WHERE %2 %3").arg(copyInto(removedTo, rows), rows.identity, others),
            QStringLiteral("DELETE FROM %1 WHERE %2 %3").arg(rows.from, rows.identity, others)};
}

QString SqlDialect::deleteIncluded(const RowSource& rows) const
{
    return QStringLiteral("DELETE FROM %1 WHERE %2").arg(rows.from, exclusionTest(rows, true));
}
