/*
 * Answers questions about the chosen table's columns: the names SELECT * shows, all names, whether
 * a name is taken under the dialect's comparison, and a free name.
 */
#include "engine/runfacts.h"

#include <algorithm>

QStringList RunFacts::visibleColumns() const
{
    QStringList visible;
    for (const TableColumn& column : columns) {
        if (!column.hidden)
            visible << column.name;
    }
    return visible;
}

QStringList RunFacts::columnNames() const
{
    QStringList names;
    for (const TableColumn& column : columns)
        names << column.name;
    return names;
}

bool RunFacts::hasColumn(const QString& name) const
{
    return std::any_of(columns.cbegin(), columns.cend(),
                       [&](const TableColumn& column) { return dialect->sameColumnName(column.name, name); });
}

QString RunFacts::freeName(const QString& base) const
{
    QString name = base;
    // Tries base_2, base_3, … until hasColumn finds no match: with columns id and id_2, base id
    // gives id_3.
    for (int n = 2; hasColumn(name); ++n)
        name = QStringLiteral("%1_%2").arg(base, QString::number(n));
    return name;
}
