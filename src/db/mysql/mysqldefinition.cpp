// A table's definition on MariaDB and MySQL: CREATE TABLE ... LIKE gives the columns with their types,
// character sets, collations, defaults, NOT NULL, generated and invisible columns, the keys, the indexes, the
// CHECK constraints and the table's options; foreign keys, which LIKE leaves out, are added under names of
// their own (theirs are unique in the database), and the AUTO_INCREMENT counter goes on from the source's.
// Making a table commits there, so all of it is made before the run's snapshot and the rows go into the
// finished table.

#include "db/mysql/mysqldialect.h"

#include <QMap>

namespace {

QString quotedList(const SqlDialect& sql, const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << sql.quoteIdentifier(name);
    return quoted.join(QStringLiteral(", "));
}

// One foreign key, its columns in their order.
struct ForeignKey
{
    QStringList columns;
    TableName referenced;
    QStringList referencedColumns;
    QString onUpdate;
    QString onDelete;
};

} // namespace

TableDefinition MySqlDialect::definitionFor(const TableName& source, const TableName& copy, const CatalogueReader& read,
                                            const ObjectNamer& name) const
{
    const QString where = WhereCatalogueTable(source, QStringLiteral("TABLE_SCHEMA"), QStringLiteral("TABLE_NAME"));
    TableDefinition definition;
    const QList<QVariantList> table =
        read(QStringLiteral("SELECT TABLE_TYPE, AUTO_INCREMENT FROM information_schema.TABLES WHERE %1").arg(where));
    if (table.isEmpty() || table.first().value(0).toString() != QLatin1String("BASE TABLE")) {
        definition.whyNot = QStringLiteral("The definition of the table %1 cannot be copied: it is not a plain table "
                                           "(a system-versioned table's history would not come with it).")
                                .arg(source.name);
        return definition;
    }
    const QString copied = quoteTable(copy);
    definition.create = QStringLiteral("CREATE TABLE %1 LIKE %2").arg(copied, quoteTable(source));

    // Generated columns are computed in the copy; invisible ones are filled like the others.
    for (const QVariantList& column :
         read(QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE %1 AND EXTRA NOT LIKE "
                             "'%VIRTUAL GENERATED%' AND EXTRA NOT LIKE '%STORED GENERATED%' ORDER BY ORDINAL_POSITION")
                  .arg(where)))
        definition.columns << column.value(0).toString();

    // Before any row, so that each row's reference is checked as it goes in.
    QMap<QString, ForeignKey> keys;
    for (const QVariantList& part : read(
             QStringLiteral(
                 "SELECT k.CONSTRAINT_NAME, k.COLUMN_NAME, k.REFERENCED_TABLE_SCHEMA, k.REFERENCED_TABLE_NAME, "
                 "k.REFERENCED_COLUMN_NAME, r.UPDATE_RULE, r.DELETE_RULE FROM "
                 "information_schema.KEY_COLUMN_USAGE AS k JOIN information_schema.REFERENTIAL_CONSTRAINTS "
                 "AS r ON r.CONSTRAINT_SCHEMA = k.CONSTRAINT_SCHEMA AND r.CONSTRAINT_NAME = "
                 "k.CONSTRAINT_NAME AND r.TABLE_NAME = k.TABLE_NAME WHERE %1 AND k.REFERENCED_TABLE_NAME "
                 "IS NOT NULL ORDER BY k.CONSTRAINT_NAME, k.ORDINAL_POSITION")
                 .arg(WhereCatalogueTable(source, QStringLiteral("k.TABLE_SCHEMA"), QStringLiteral("k.TABLE_NAME"))))) {
        ForeignKey& key = keys[part.value(0).toString()];
        key.columns << part.value(1).toString();
        key.referenced = {part.value(2).toString(), part.value(3).toString()};
        key.referencedColumns << part.value(4).toString();
        key.onUpdate = part.value(5).toString();
        key.onDelete = part.value(6).toString();
    }
    QStringList constraints;
    for (auto key = keys.cbegin(); key != keys.cend(); ++key)
        constraints << QStringLiteral("ADD CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4) ON DELETE %5 ON UPDATE %6")
                           .arg(quoteIdentifier(name(key.key())), quotedList(*this, key->columns),
                                quoteTable(key->referenced), quotedList(*this, key->referencedColumns), key->onDelete,
                                key->onUpdate);
    if (!constraints.isEmpty())
        definition.afterRows << QStringLiteral("ALTER TABLE %1 %2").arg(copied, constraints.join(QStringLiteral(", ")));
    // The counter never goes back below the copy's highest value, so it may be set before the rows.
    if (!table.first().value(1).isNull())
        definition.afterRows
            << QStringLiteral("ALTER TABLE %1 AUTO_INCREMENT = %2").arg(copied, table.first().value(1).toString());
    return definition;
}

QString MySqlDialect::namesInSchema(const TableName& table) const
{
    // Tables (views and sequences among them) and foreign keys are named once in a database; indexes and CHECK
    // constraints once in their table.
    const QString schema = CatalogueSchema(table);
    return QStringLiteral(
               "SELECT TABLE_NAME AS name, TABLE_NAME AS owner FROM information_schema.TABLES WHERE TABLE_SCHEMA = %1 "
               "UNION ALL SELECT CONSTRAINT_NAME, TABLE_NAME FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE "
               "CONSTRAINT_SCHEMA = %1")
        .arg(schema);
}

QStringList MySqlDialect::reachedByDeletes(const TableName& table, const CatalogueReader& read) const
{
    // Foreign keys of any table (its own too) and triggers on DELETE.
    const QList<QVariantList> found = read(
        QStringLiteral("SELECT 'f', CONSTRAINT_NAME, TABLE_NAME FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE "
                       "%1 UNION ALL SELECT 't', TRIGGER_NAME, NULL FROM information_schema.TRIGGERS WHERE %2 AND "
                       "EVENT_MANIPULATION = 'DELETE' ORDER BY 1, 3, 2")
            .arg(WhereCatalogueTable(table, QStringLiteral("UNIQUE_CONSTRAINT_SCHEMA"),
                                     QStringLiteral("REFERENCED_TABLE_NAME")),
                 WhereCatalogueTable(table, QStringLiteral("EVENT_OBJECT_SCHEMA"),
                                     QStringLiteral("EVENT_OBJECT_TABLE"))));
    QStringList reached;
    for (const QVariantList& object : found) {
        if (object.value(0).toString() == QLatin1String("f"))
            reached << QStringLiteral("the foreign key %1 of the table %2")
                           .arg(object.value(1).toString(), object.value(2).toString());
        else
            reached << QStringLiteral("the delete trigger %1").arg(object.value(1).toString());
    }
    return reached;
}

// A DELETE names its table's alias first where the table has one.
QString MySqlDialect::deleteIncluded(const RowSource& rows) const
{
    return QStringLiteral("DELETE s FROM %1 WHERE %2").arg(rows.from, exclusionTest(rows, true));
}

QStringList MySqlDialect::moveOthersOfEachGroup(const RowSource& rows, const QString& groupingKey, const QString& order,
                                                const TableName& removedTo, bool none) const
{
    // The rows moved are then those of the table of the removed rows, under the same key: a DELETE here
    // cannot read its own table again in a sub-query.
    QStringList statements = SqlDialect::moveOthersOfEachGroup(rows, groupingKey, order, removedTo, none);
    const QString key = rows.identity.mid(rows.identity.indexOf(u'.') + 1);
    return {orderedCopy(statements.first(), rows), QStringLiteral("DELETE s FROM %1 JOIN %2 AS m ON m.%3 = %4")
                                                       .arg(rows.from, quoteTable(removedTo), key, rows.identity)};
}
