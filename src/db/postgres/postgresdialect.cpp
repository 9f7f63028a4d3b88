#include "db/postgres/postgresdialect.h"

#include <QRegularExpression>

bool PostgresDialect::supports(Capability capability) const
{
    switch (capability) {
    case Capability::Sequences:
    case Capability::DroppingColumnDropsIndex:
    case Capability::DeletionsNeedStatistics:
    // No parallel or synchronised scans (set on each connection): a plain read goes in ctid order.
    case Capability::PlainReadFollowsIdentity:
    case Capability::SeesLockWaitsOfOthers:
    // Two runs in one schema would share the sequence's and the index's names.
    case Capability::SerializesRuns:
    case Capability::HoldsSnapshots:
    case Capability::FindsFirstRowsItself:
    case Capability::CopiesDefinitions:
    case Capability::CleansInPlace:
    case Capability::CopiesTellTheirRows:
        return true;
    default:
        return false;
    }
}

int PostgresDialect::deleteBatchSize() const
{
    // No limit on an IN list; each statement commits on its own, so fewer, longer lists save commits.
    return 10000;
}

QString PostgresDialect::tableList() const
{
    // Only the current schema: the one a bare table name resolves to. No ORDER BY, the catalogue's own
    // order is the list's order.
    return QStringLiteral("SELECT tablename FROM pg_catalog.pg_tables WHERE schemaname = current_schema()");
}

namespace {

// The schema as a catalogue query compares it: the one given, else the current schema (the one the table
// list lists and a bare name reaches first, after the system's own catalogue).
QString schemaOf(const TableName& table)
{
    return table.schema.isEmpty() ? QStringLiteral("current_schema()") : SqlDialect::quoteLiteral(table.schema);
}

// attnum is the column order; dropped columns keep their number but are marked.
QString attributesOf(const TableName& table, const QString& selected)
{
    return QStringLiteral("SELECT %1 FROM pg_catalog.pg_attribute AS a JOIN pg_catalog.pg_class AS c ON c.oid = "
                          "a.attrelid JOIN pg_catalog.pg_namespace AS n ON n.oid = c.relnamespace WHERE n.nspname = "
                          "%2 AND c.relname = %3 AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum")
        .arg(selected, schemaOf(table), SqlDialect::quoteLiteral(table.name));
}

} // namespace

QString PostgresDialect::columnList(const TableName& table) const
{
    quoteTable(table);
    return attributesOf(table, QStringLiteral("a.attname"));
}

QString PostgresDialect::tableColumns(const TableName& table) const
{
    // The family from the type a domain is based on, through domains of domains: texts are the string
    // category (text, varchar, char(n), name, citext, ...) and "char"; numbers int2, int4, int8, oid,
    // float4, float8 and numeric; bytes bytea.
    quoteTable(table);
    return attributesOf(
        table,
        QStringLiteral(
            "a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), 0, (WITH RECURSIVE d (t, b) AS (SELECT "
            "y.oid, y.typbasetype FROM pg_catalog.pg_type AS y WHERE y.oid = a.atttypid UNION ALL SELECT y.oid, "
            "y.typbasetype FROM pg_catalog.pg_type AS y JOIN d ON y.oid = d.b) SELECT CASE WHEN y.typcategory = 'S' "
            "OR y.oid = 18 THEN 'text' WHEN y.oid IN (20, 21, 23, 26, 700, 701, 1700) THEN 'number' WHEN y.oid = 17 "
            "THEN 'bytes' ELSE 'other' END FROM d JOIN pg_catalog.pg_type AS y ON y.oid = d.t WHERE d.b = 0)"));
}

QString PostgresDialect::tableNamed(const TableName& name) const
{
    return QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = %1 AND tablename = %2")
        .arg(schemaOf(name), quoteLiteral(name.name));
}

QString PostgresDialect::schemaQuery() const
{
    return QStringLiteral("SELECT current_schema()");
}

QString PostgresDialect::waitForOtherRuns() const
{
    // A lock of the session's own, taken in a block that is no query; the server lets go of it when the
    // connection closes, also when the program dies. A cancel request ends the wait.
    return QStringLiteral("DO $$BEGIN PERFORM pg_advisory_lock(hashtext('verallion ' || current_schema())); END$$");
}

QString PostgresDialect::lockWaitOf(int serverProcessId) const
{
    return QStringLiteral("SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE pid = %1 AND wait_event_type = "
                          "'Lock'")
        .arg(QString::number(serverProcessId));
}

QString PostgresDialect::letOtherRunsGoOn() const
{
    return QStringLiteral("DO $$BEGIN PERFORM pg_advisory_unlock(hashtext('verallion ' || current_schema())); END$$");
}

QStringList PostgresDialect::rowIdentityNames() const
{
    // A system column: no column of the user's can have its name.
    return {QStringLiteral("ctid")};
}

QString PostgresDialect::hasRowIdentity(const TableName& table) const
{
    // Tables and materialized views; a view has no ctid, and a partitioned table's ctids repeat across its
    // partitions.
    return QStringLiteral("SELECT count(*) FROM pg_catalog.pg_class AS c JOIN pg_catalog.pg_namespace AS n ON n.oid "
                          "= c.relnamespace WHERE n.nspname = %1 AND c.relname = %2 AND c.relkind IN ('r', 'm')")
        .arg(schemaOf(table), quoteLiteral(table.name));
}

QStringList PostgresDialect::beginSnapshot(const TableName&) const
{
    // One snapshot for the key read and the copy: both see the same row versions, whose ctids stay theirs
    // for as long as the snapshot lives, whatever other sessions write meanwhile. No lock: a role that may
    // only read the table can run.
    return {QStringLiteral("BEGIN"), QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ")};
}

QString PostgresDialect::estimatedRows(const TableName& table, const QString&) const
{
    // The statistics' count where the table has been looked at (-1 where never), else a count.
    const QString name = quoteTable(table);
    return QStringLiteral("SELECT COALESCE((SELECT NULLIF(c.reltuples, -1)::bigint FROM pg_catalog.pg_class AS c "
                          "WHERE c.oid = %1::regclass), (SELECT count(*) FROM %2))")
        .arg(quoteLiteral(name), name);
}

QString PostgresDialect::keyColumn(const QString& column, const ColumnType& type) const
{
    // Texts as text: a char(n) without its padding (as the server compares it), the others as they are.
    // Anything else as its text form, which keeps every digit and era that a driver's own conversion may
    // lose (an ODBC driver's timestamps). Numbers and bytes as they are.
    const QString name = quoteIdentifier(column);
    switch (type.family) {
    case ValueFamily::Text:
        if (type.declared == QLatin1String("text") || type.declared.startsWith(QLatin1String("character varying")))
            return name;
        return QStringLiteral("CAST(%1 AS text)").arg(name);
    case ValueFamily::Other:
        return QStringLiteral("CAST(%1 AS text)").arg(name);
    case ValueFamily::Number:
    case ValueFamily::Bytes:
    case ValueFamily::Unknown:
        break;
    }
    return name;
}

QString PostgresDialect::groupedColumn(const QString& read, const ColumnType& type, const KeyRule& rule,
                                       const FoldingExceptions& exceptions) const
{
    // As the client compares what the key query reads: texts byte for byte as the rule changes them and any
    // other text form byte for byte, null as the empty text unless the two are told apart; numbers equal as
    // numbers (1.0 = 1.00, -0 = 0, NaN = NaN), bytes as bytes.
    QString key = read;
    switch (type.family) {
    case ValueFamily::Text:
        if (rule.changesTexts())
            key = matchedText(key, rule, exceptions);
        [[fallthrough]];
    case ValueFamily::Other:
        return rule.nullDistinct ? QStringLiteral("%1 COLLATE \"C\"").arg(key)
                                 : QStringLiteral("COALESCE(%1, '') COLLATE \"C\"").arg(key);
    case ValueFamily::Number:
    case ValueFamily::Bytes:
    case ValueFamily::Unknown:
        break;
    }
    return key;
}

QString PostgresDialect::whyNotGroupedExactly(const QString& column, const ColumnType& type) const
{
    if (type.family != ValueFamily::Unknown)
        return {};
    return QStringLiteral("the type of column %1 (%2) is not known to the server plan").arg(column, type.declared);
}

QString PostgresDialect::trimmedText(const QString& text) const
{
    return QStringLiteral("btrim(%1, E' \\t\\n\\x0B\\f\\r')").arg(text);
}

// By the Unicode rules of ICU's root collation (the database's own collation may know only ASCII). The run
// checks that the server's expression folds every letter as the client does before it relies on it.
QString PostgresDialect::lowerCaseText(const QString& text) const
{
    return QStringLiteral("lower(%1 COLLATE \"und-x-icu\")").arg(text);
}

QStringList PostgresDialect::copyFirstOfEachGroup(const TableName& newTable, const RowSource& rows,
                                                  const QString& groupingKey, const QString& order,
                                                  const TableName& removedTo, bool none) const
{
    // The first row of a group in the table's order is the one with the lowest ctid. Given the groups'
    // lowest ctids as one array, the server fetches exactly those rows by their ctids in ascending order:
    // one read of the table for the groups and one sort of the kept rows, where numbering every row in its
    // group sorts the whole table, and where a join with the subquery is planned on a guess of 200 groups
    // (a ctid fetch per group, then another sort). The lowest ctids come from a sort of the keys and ctids
    // alone, which the server shares among its parallel workers: 10-20% faster than min(ctid) of each group
    // hashed on one core. DISTINCT ON and GROUP BY take the same values as equal.
    if (order.isEmpty() && removedTo.name.isEmpty() && !rows.numbered && !none)
        return {
            withServersWorkers(),
            orderedCopy(QStringLiteral("%1 WHERE %2 = ANY (ARRAY(SELECT DISTINCT ON (%4) %2 FROM %3 ORDER BY %4, %2))")
                            .arg(copyInto(newTable, rows), rows.identity, rows.from, groupingKey),
                        rows)};
    // Otherwise the server numbers each group's rows in the order asked for (or counts them, keeping
    // none), keeps the rows to leave out in a set, and the copy reads the table once without them.
    QStringList statements{othersOfEachGroup(rows, groupingKey, order, none), copyExcluding(newTable, rows, false)};
    if (!removedTo.name.isEmpty())
        statements << copyIncluding(removedTo, rows, false);
    return statements;
}

QString PostgresDialect::withServersWorkers() const
{
    // For the rest of the run's transaction: the number the session had before the connection's SET.
    return QStringLiteral("SET LOCAL max_parallel_workers_per_gather TO DEFAULT");
}

QString PostgresDialect::othersOfEachGroup(const RowSource& rows, const QString& groupingKey, const QString& order,
                                           bool none) const
{
    // Keeping none, the set holds every row of a group that has more than one.
    const QString window = none ? QStringLiteral("count(*) OVER (PARTITION BY %1)").arg(groupingKey)
                                : QStringLiteral("row_number() OVER (PARTITION BY %1 ORDER BY %2)")
                                      .arg(groupingKey, order.isEmpty() ? rows.identity : order);
    return QStringLiteral("CREATE TEMPORARY TABLE %1 ON COMMIT DROP AS SELECT id FROM (SELECT %2 AS id, %3 AS n FROM "
                          "%4) AS w WHERE n > 1")
        .arg(exclusionTable(), rows.identity, window, rows.from);
}

QStringList PostgresDialect::moveOthersOfEachGroup(const RowSource& rows, const QString& groupingKey,
                                                   const QString& order, const TableName& removedTo, bool none) const
{
    // The set found once, as for the copy, then the rows in it copied and deleted.
    return {othersOfEachGroup(rows, groupingKey, order, none), copyIncluding(removedTo, rows, false),
            deleteIncluded(rows)};
}

QStringList PostgresDialect::keepWritersOut(const TableName& table) const
{
    // Before the snapshot's first query, so the snapshot is taken once the lock is held. SHARE ROW EXCLUSIVE
    // lets others read but not write, and conflicts with itself, so two clean-ups of one table wait for each
    // other instead of both taking it and deadlocking at their deletes. It needs UPDATE, DELETE or TRUNCATE
    // on the table.
    return {QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(quoteTable(table))};
}

QStringList PostgresDialect::beginReadSnapshot() const
{
    return {QStringLiteral("BEGIN"), QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY")};
}

QString PostgresDialect::makeExclusionTable(const RowSource& rows) const
{
    // The session's own, gone when the transaction ends.
    return QStringLiteral("CREATE TEMPORARY TABLE %1 (id %2) ON COMMIT DROP")
        .arg(exclusionTable(), rows.numbered ? QStringLiteral("bigint") : QStringLiteral("tid"));
}

QString PostgresDialect::fillExclusionsInBulk() const
{
    return QStringLiteral("COPY %1 (id) FROM STDIN").arg(exclusionTable());
}

QString PostgresDialect::identityText(const RowSource& rows, qint64 identity) const
{
    // A ctid is a block and an offset in it (16 bits), kept as one number that rises with both.
    if (rows.numbered)
        return QString::number(identity);
    return QStringLiteral("(%1,%2)").arg(QString::number(identity >> 16), QString::number(identity & 0xFFFF));
}

QString PostgresDialect::identityLiteral(const RowSource& rows, qint64 identity) const
{
    return rows.numbered ? QString::number(identity) : quoteLiteral(identityText(rows, identity));
}

// An anti join (or a semi join for the rows in the set).
QString PostgresDialect::exclusionTest(const RowSource& rows, bool inSet) const
{
    return QStringLiteral("%1EXISTS (SELECT 1 FROM %2 AS x WHERE x.id = %3)")
        .arg(inSet ? QString() : QStringLiteral("NOT "), exclusionTable(), rows.identity);
}

// The server may sort both sides of the join by ctid or hash either side, so the order is asked for (free
// where the join already gives it).
QString PostgresDialect::orderedCopy(const QString& statement, const RowSource& rows) const
{
    return QStringLiteral("%1 ORDER BY %2").arg(statement, rows.identity);
}

QString PostgresDialect::countRows(const QString& query) const
{
    // A closing ORDER BY of the whole query changes no count, but the server would keep it and walk an
    // index to count in that order (on a fresh copy of a million rows four times slower than a plain
    // scan). Only a final quoted name is taken off: text that ends so cannot belong to a sub-select or
    // a literal. PostgreSQL demands an alias for a sub-select in FROM.
    static const QRegularExpression closingOrder(QStringLiteral(R"( ORDER BY "(?:[^"]|"")*"$)"));
    QString counted = query;
    counted.remove(closingOrder);
    return QStringLiteral("SELECT COUNT(*) FROM (%1) AS q").arg(counted);
}

QString PostgresDialect::createSequence(const QString& name) const
{
    // A session takes its values a thousand at a time instead of one by one: the numbering runs in about
    // half the time, and one session numbering one table still gets 1, 2, 3, ... in scan order.
    return QStringLiteral("CREATE SEQUENCE %1 START WITH 1 CACHE 1000").arg(name);
}

QString PostgresDialect::dropSequence(const QString& name) const
{
    // IF EXISTS: a missing sequence is the normal case, and an error would abort any transaction the
    // statement runs in.
    return QStringLiteral("DROP SEQUENCE IF EXISTS %1").arg(name);
}

QString PostgresDialect::copyTableNumberedFrom(const TableName& newTable, const TableName& source,
                                               const QString& numberColumn, const QString& sequence) const
{
    // Numbering the rows as they are copied writes each row once; an UPDATE afterwards writes a second
    // version of every row and takes more than twice as long. The plain scan (no parallel workers, see
    // the connection's options) hands the rows to nextval in the table's stored order. nextval folds the
    // bare sequence name to lower case, as CREATE SEQUENCE did. INT as where the column is added.
    return QStringLiteral("CREATE TABLE %1 AS SELECT s.*, CAST(nextval(%2) AS INT) AS %3 FROM %4 AS s")
        .arg(quoteTable(newTable), quoteLiteral(sequence), quoteIdentifier(numberColumn), quoteTable(source));
}

QString PostgresDialect::analyzeNumberColumn(const TableName& table, const QString& column) const
{
    // Without statistics the planner guesses that a long IN list matches most of the table and scans all
    // of it for every deletion. Only the number column's are needed.
    return QStringLiteral("ANALYZE %1 (%2)").arg(quoteTable(table), quoteIdentifier(column));
}
