// A table's definition on PostgreSQL, read from the catalogue: the columns with their types, collations,
// defaults, NOT NULL, generated and identity columns in CREATE TABLE; the constraints (the keys, CHECK,
// EXCLUDE, foreign keys) and the indexes once the rows are in, so each is built once instead of kept up row by
// row. Serial and identity columns get sequences of their own that go on from the source's.

#include "db/postgres/postgresdialect.h"

#include "db/dberror.h"

namespace {

// The table for the catalogue: a literal that the server reads as the table's oid.
QString oidOf(const SqlDialect& sql, const TableName& table)
{
    return SqlDialect::quoteLiteral(sql.quoteTable(table)) + QStringLiteral("::regclass");
}

// A sequence's options as CREATE SEQUENCE and an identity column take them.
QString sequenceOptions(const QVariantList& column, int first)
{
    return QStringLiteral("INCREMENT BY %1 MINVALUE %2 MAXVALUE %3 START WITH %4 CACHE %5 %6CYCLE")
        .arg(column.value(first).toString(), column.value(first + 1).toString(), column.value(first + 2).toString(),
             column.value(first + 3).toString(), column.value(first + 4).toString(),
             column.value(first + 5).toBool() ? QString() : QStringLiteral("NO "));
}

} // namespace

TableDefinition PostgresDialect::definitionFor(const TableName& source, const TableName& copy,
                                               const CatalogueReader& read, const ObjectNamer& name) const
{
    const QString oid = oidOf(*this, source);
    const QString copied = quoteTable(copy);
    TableDefinition definition;
    const QList<QVariantList> kind =
        read(QStringLiteral("SELECT relkind FROM pg_catalog.pg_class WHERE oid = %1").arg(oid));
    if (kind.isEmpty() || kind.first().value(0).toString() != QLatin1String("r")) {
        definition.whyNot = QStringLiteral("The definition of the table %1 cannot be copied: it is a partitioned "
                                           "table, whose partitions are tables of their own.")
                                .arg(source.name);
        return definition;
    }

    // Each column, with the sequence it owns (a serial or identity column's) and that sequence's options.
    const QList<QVariantList> columns = read(
        QStringLiteral(
            "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), a.attnotnull, CASE WHEN "
            "a.attcollation <> t.typcollation THEN pg_catalog.quote_ident(cn.nspname) || '.' || "
            "pg_catalog.quote_ident(co.collname) END, pg_catalog.pg_get_expr(d.adbin, d.adrelid), a.attgenerated, "
            "a.attidentity, s.nspname, s.relname, 'nextval(' || pg_catalog.quote_literal(s.oid::regclass::text) || "
            "'::regclass)', pg_catalog.format_type(q.seqtypid, NULL), q.seqincrement, q.seqmin, q.seqmax, q.seqstart, "
            "q.seqcache, q.seqcycle FROM pg_catalog.pg_attribute AS a JOIN pg_catalog.pg_type AS t ON t.oid = "
            "a.atttypid LEFT JOIN pg_catalog.pg_collation AS co ON co.oid = a.attcollation LEFT JOIN "
            "pg_catalog.pg_namespace AS cn ON cn.oid = co.collnamespace LEFT JOIN pg_catalog.pg_attrdef AS d ON "
            "d.adrelid = a.attrelid AND d.adnum = a.attnum LEFT JOIN LATERAL (SELECT r.oid, r.relname, n.nspname "
            "FROM pg_catalog.pg_depend AS p JOIN pg_catalog.pg_class AS r ON r.oid = p.objid AND r.relkind = 'S' "
            "JOIN pg_catalog.pg_namespace AS n ON n.oid = r.relnamespace WHERE p.classid = "
            "'pg_catalog.pg_class'::regclass AND p.refclassid = 'pg_catalog.pg_class'::regclass AND p.refobjid = "
            "a.attrelid AND p.refobjsubid = a.attnum AND p.deptype IN ('a', 'i') LIMIT 1) AS s ON true LEFT JOIN "
            "pg_catalog.pg_sequence AS q ON q.seqrelid = s.oid WHERE a.attrelid = %1 AND a.attnum > 0 AND NOT "
            "a.attisdropped ORDER BY a.attnum")
            .arg(oid));
    QStringList declared;
    QStringList counters; // once the rows are in
    for (const QVariantList& column : columns) {
        const QString columnName = column.value(0).toString();
        const QString quoted = quoteIdentifier(columnName);
        QString text = quoted + u' ' + column.value(1).toString();
        if (!column.value(3).isNull())
            text += QStringLiteral(" COLLATE ") + column.value(3).toString();
        const QString generated = column.value(5).toString();
        const QString identity = column.value(6).toString();
        const bool ownsSequence = !column.value(8).isNull();
        const TableName sequence{copy.schema, ownsSequence ? name(column.value(8).toString()) : QString()};
        const QString sourceSequence = quoteTable({column.value(7).toString(), column.value(8).toString()});
        if (generated == QLatin1String("s")) {
            text += QStringLiteral(" GENERATED ALWAYS AS (%1) STORED").arg(column.value(4).toString());
        } else if (!identity.isEmpty() && ownsSequence) {
            // BY DEFAULT while the rows go in with their own values; ALWAYS again, where it was, after.
            text += QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY (SEQUENCE NAME %1 %2)")
                        .arg(quoteTable(sequence), sequenceOptions(column, 11));
            if (identity == QLatin1String("a"))
                counters << QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET GENERATED ALWAYS").arg(copied, quoted);
        } else if (ownsSequence) {
            // A serial column: a sequence of the copy's own in the default, where the source's stood.
            definition.prepare << QStringLiteral("CREATE SEQUENCE %1 AS %2 %3")
                                      .arg(quoteTable(sequence), column.value(10).toString(),
                                           sequenceOptions(column, 11));
            QString fallback = column.value(4).toString();
            fallback.replace(column.value(9).toString(),
                             QStringLiteral("nextval(%1::regclass)").arg(quoteLiteral(quoteTable(sequence))));
            if (!fallback.isEmpty())
                text += QStringLiteral(" DEFAULT ") + fallback;
            counters << QStringLiteral("ALTER SEQUENCE %1 OWNED BY %2.%3").arg(quoteTable(sequence), copied, quoted);
        } else if (!column.value(4).isNull()) {
            text += QStringLiteral(" DEFAULT ") + column.value(4).toString();
        }
        if (column.value(2).toBool())
            text += QStringLiteral(" NOT NULL");
        declared << text;
        if (generated.isEmpty())
            definition.columns << columnName;
        // The copy's counter goes on from where the source's stands when the rows are in.
        if (ownsSequence && generated.isEmpty())
            counters << QStringLiteral("SELECT pg_catalog.setval(%1::regclass, s.last_value, s.is_called) "
                                       "FROM %2 AS s")
                            .arg(quoteLiteral(quoteTable(sequence)), sourceSequence);
    }
    definition.create = QStringLiteral("CREATE TABLE %1 (%2)").arg(copied, declared.join(QStringLiteral(", ")));

    // The constraints in one statement; those an index holds (keys, EXCLUDE) named anew, since index names
    // are unique in the schema, the others as they were.
    QStringList constraints;
    for (const QVariantList& constraint :
         read(QStringLiteral("SELECT conname, contype, pg_catalog.pg_get_constraintdef(oid) FROM "
                             "pg_catalog.pg_constraint WHERE conrelid = %1 AND contype IN ('p', 'u', 'x', 'c', 'f') "
                             "ORDER BY position(contype IN 'puxcf'), conname")
                  .arg(oid))) {
        const QString sourceName = constraint.value(0).toString();
        const bool indexed = QStringLiteral("pux").contains(constraint.value(1).toString());
        constraints << QStringLiteral("ADD CONSTRAINT %1 %2")
                           .arg(quoteIdentifier(indexed ? name(sourceName) : sourceName),
                                constraint.value(2).toString());
    }
    if (!constraints.isEmpty())
        definition.afterRows << QStringLiteral("ALTER TABLE %1 %2").arg(copied, constraints.join(QStringLiteral(", ")));

    // The other indexes as the server writes them, from USING on: method, columns, opclasses, INCLUDE, WHERE.
    for (const QVariantList& index :
         read(QStringLiteral(
                  "SELECT c.relname, i.indisunique, pg_catalog.pg_get_indexdef(i.indexrelid), 'CREATE ' || CASE WHEN "
                  "i.indisunique THEN 'UNIQUE ' ELSE '' END || 'INDEX ' || pg_catalog.quote_ident(c.relname) || ' ON "
                  "' || pg_catalog.quote_ident(n.nspname) || '.' || pg_catalog.quote_ident(t.relname) || ' USING ' "
                  "FROM pg_catalog.pg_index AS i JOIN pg_catalog.pg_class AS c ON c.oid = i.indexrelid JOIN "
                  "pg_catalog.pg_class AS t ON t.oid = i.indrelid JOIN pg_catalog.pg_namespace AS n ON n.oid = "
                  "t.relnamespace WHERE i.indrelid = %1 AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_constraint AS k "
                  "WHERE k.conindid = i.indexrelid AND k.conrelid = i.indrelid AND k.contype IN ('p', 'u', 'x')) "
                  "ORDER BY c.relname")
                  .arg(oid))) {
        const QString text = index.value(2).toString();
        const QString head = index.value(3).toString();
        if (!text.startsWith(head))
            throw DbError(
                QStringLiteral("The definition of the index %1 could not be read.").arg(index.value(0).toString()));
        definition.afterRows << QStringLiteral("CREATE %1INDEX %2 ON %3 USING %4")
                                    .arg(index.value(1).toBool() ? QStringLiteral("UNIQUE ") : QString(),
                                         quoteIdentifier(name(index.value(0).toString())), copied,
                                         text.mid(head.size()));
    }
    definition.afterRows << counters;
    return definition;
}

QString PostgresDialect::namesInSchema(const TableName& table) const
{
    // Tables, indexes, sequences and views share one namespace; an index, or a sequence a column owns, goes
    // with its table.
    return QStringLiteral(
               "SELECT c.relname, COALESCE(t.relname, o.relname, c.relname) FROM pg_catalog.pg_class AS c LEFT JOIN "
               "pg_catalog.pg_index AS i ON i.indexrelid = c.oid LEFT JOIN pg_catalog.pg_class AS t ON t.oid = "
               "i.indrelid LEFT JOIN LATERAL (SELECT r.relname FROM pg_catalog.pg_depend AS d JOIN "
               "pg_catalog.pg_class AS r ON r.oid = d.refobjid WHERE c.relkind = 'S' AND d.classid = "
               "'pg_catalog.pg_class'::regclass AND d.objid = c.oid AND d.refclassid = 'pg_catalog.pg_class'::regclass "
               "AND d.deptype IN ('a', 'i') LIMIT 1) AS o ON true WHERE c.relnamespace = %1::regnamespace")
        .arg(quoteLiteral(quoteIdentifier(table.schema)));
}

QStringList PostgresDialect::reachedByDeletes(const TableName& table, const CatalogueReader& read) const
{
    const QString oid = oidOf(*this, table);
    // Foreign keys of any table (its own too), row and statement triggers on DELETE, rules ON DELETE, and tables
    // that inherit from it (a delete of the table reaches theirs, whose row names may be the same).
    const QList<QVariantList> found = read(
        QStringLiteral("SELECT 'f', conname, conrelid::regclass::text FROM pg_catalog.pg_constraint WHERE contype = "
                       "'f' AND confrelid = %1 UNION ALL SELECT 't', tgname, NULL FROM pg_catalog.pg_trigger WHERE "
                       "tgrelid = %1 AND NOT tgisinternal AND (tgtype & 8) <> 0 UNION ALL SELECT 'r', rulename, NULL "
                       "FROM pg_catalog.pg_rewrite WHERE ev_class = %1 AND ev_type = '4' UNION ALL SELECT 'i', NULL, "
                       "inhrelid::regclass::text FROM pg_catalog.pg_inherits WHERE inhparent = %1 ORDER BY 1, 3, 2")
            .arg(oid));
    QStringList reached;
    for (const QVariantList& object : found) {
        const QString kind = object.value(0).toString();
        const QString objectName = object.value(1).toString();
        const QString owner = object.value(2).toString();
        if (kind == QLatin1String("f"))
            reached << QStringLiteral("the foreign key %1 of the table %2").arg(objectName, owner);
        else if (kind == QLatin1String("t"))
            reached << QStringLiteral("the delete trigger %1").arg(objectName);
        else if (kind == QLatin1String("r"))
            reached << QStringLiteral("the delete rule %1").arg(objectName);
        else
            reached << QStringLiteral("the table %1, which inherits from it").arg(owner);
    }
    return reached;
}
