#include "db/sqlite/sqlitedialect.h"

bool SqliteDialect::supports(Capability capability) const
{
    // No sequences; a column that an index covers cannot be dropped; an unfinished read holds the file's
    // read lock.
    switch (capability) {
    case Capability::OpenReadBlocksWriters:
    case Capability::HoldsSnapshots:
    case Capability::FindsFirstRowsItself:
    case Capability::GroupsByNumberFunction:
    case Capability::CopiesDefinitions:
    case Capability::CleansInPlace:
    case Capability::FillsListsInOrder:
        return true;
    default:
        return false;
    }
}

int SqliteDialect::deleteBatchSize() const
{
    // Each statement commits on its own; fewer, longer lists save commits.
    return 10000;
}

QString SqliteDialect::tableList() const
{
    // sqlite_master lists tables in the order they were created. Internal tables and the shadow tables that
    // hold a virtual table's data are not the user's.
    return QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND "
        "name NOT IN (SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'shadow')");
}

namespace {

QString schemaOf(const TableName& table)
{
    return table.schema.isEmpty() ? QStringLiteral("main") : table.schema;
}

} // namespace

QString SqliteDialect::quoteTable(const TableName& table) const
{
    // A temporary table of the same name would come first where the name stood bare.
    return quoteIdentifier(schemaOf(table)) + u'.' + quoteIdentifier(table.name);
}

QString SqliteDialect::columnList(const TableName& table) const
{
    // Generated columns too (hidden 2 and 3): the preview shows them. A virtual table's hidden columns
    // (hidden 1) it does not.
    quoteTable(table);
    return QStringLiteral("SELECT name FROM pragma_table_xinfo(%1, %2) WHERE hidden <> 1 ORDER BY cid")
        .arg(quoteLiteral(table.name), quoteLiteral(schemaOf(table)));
}

QString SqliteDialect::tableNamed(const TableName& name) const
{
    // Table names are matched as SQLite matches them, ASCII letters in either case.
    return QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type = 'table' AND name = %2 COLLATE NOCASE")
        .arg(quoteIdentifier(schemaOf(name)), quoteLiteral(name.name));
}

bool SqliteDialect::sameColumnName(const QString& a, const QString& b) const
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
        if (lower(x) != lower(y))
            return false;
    }
    return true;
}

QString SqliteDialect::tableColumns(const TableName& table) const
{
    quoteTable(table);
    // A table's column converts what is written to it by its type's affinity (SQLite's rules, in their
    // order); a view's column or a virtual table's converts nothing.
    return QStringLiteral(
               "SELECT name, type, hidden = 1, '', CASE WHEN (SELECT type FROM pragma_table_list(%1) WHERE schema "
               "= %2) IS NOT 'table' THEN '' WHEN type LIKE '%INT%' THEN 'integer' WHEN type LIKE '%CHAR%' OR type "
               "LIKE '%CLOB%' OR type LIKE '%TEXT%' THEN 'text' WHEN type LIKE '%BLOB%' OR type = '' THEN '' WHEN "
               "type LIKE '%REAL%' OR type LIKE '%FLOA%' OR type LIKE '%DOUB%' THEN 'real' ELSE '' END FROM "
               "pragma_table_xinfo(%1, %2) ORDER BY cid")
        .arg(quoteLiteral(table.name), quoteLiteral(schemaOf(table)));
}

QString SqliteDialect::pageOfRows(const QString& query, int limit, qint64 offset) const
{
    return QStringLiteral("SELECT * FROM (%1) LIMIT %2 OFFSET %3")
        .arg(query, QString::number(limit), QString::number(offset));
}

QStringList SqliteDialect::rowIdentityNames() const
{
    return {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")};
}

QString SqliteDialect::hasRowIdentity(const TableName& table) const
{
    // A table WITHOUT ROWID has none, nor has a view.
    return QStringLiteral("SELECT type <> 'view' AND NOT wr FROM pragma_table_list(%1) WHERE schema = %2")
        .arg(quoteLiteral(table.name), quoteLiteral(schemaOf(table)));
}

QStringList SqliteDialect::beginSnapshot(const TableName&) const
{
    // IMMEDIATE: the write lock is taken at once, so no other program writes between the key read and the
    // copy, and the copy never has to upgrade a read lock that another writer is waiting on.
    return {QStringLiteral("BEGIN IMMEDIATE")};
}

QStringList SqliteDialect::beginReadSnapshot() const
{
    // A deferred transaction: its first read takes the snapshot, and writers are kept out only while a read
    // is under way.
    return {QStringLiteral("BEGIN")};
}

QString SqliteDialect::groupedColumn(const QString& name, const ColumnType& type, const KeyRule& rule,
                                     const FoldingExceptions&) const
{
    // A column of text affinity holds only texts, blobs and nulls; one of real affinity no integers and no
    // text that reads as a number, so its finite reals compare among themselves by value. Only infinity
    // has a text form a text of the column may equal. Sparing the function a call for every row roughly
    // halves the server plan's copy of a large table.
    const bool onlyTexts = type.storage == QLatin1String("text");
    const bool finiteRealsApart = type.storage == QLatin1String("real");
    if (onlyTexts && !rule.changesTexts())
        return rule.nullDistinct ? QStringLiteral("%1 COLLATE BINARY").arg(name)
                                 : QStringLiteral("COALESCE(%1, '') COLLATE BINARY").arg(name);
    // SQLite's own comparison already keeps blobs apart from texts and compares texts byte for byte (BINARY)
    // and numbers by value. It keeps 1 apart from '1' and null apart from '': numbers become their one text
    // form (reals by the connection's function, which finds their shortest digits) and null the empty text
    // (or stays null where the two are told apart). Texts go through the connection's text function where
    // the rule changes them.
    QString key = QStringLiteral("CASE typeof(%1) ").arg(name);
    if (!rule.nullDistinct)
        key += QStringLiteral("WHEN 'null' THEN '' ");
    if (finiteRealsApart)
        key += QStringLiteral("WHEN 'real' THEN CASE WHEN abs(%1) <= 1.7976931348623157e308 THEN %1 ELSE %2(%1) END ")
                   .arg(name, numberFunction());
    else if (!onlyTexts)
        key +=
            QStringLiteral("WHEN 'integer' THEN CAST(%1 AS TEXT) WHEN 'real' THEN %2(%1) ").arg(name, numberFunction());
    if (rule.changesTexts())
        key += QStringLiteral("WHEN 'text' THEN %1 ").arg(matchedText(name, rule));
    return key + QStringLiteral("ELSE %1 END COLLATE BINARY").arg(name);
}

QString SqliteDialect::matchedText(const QString& text, const KeyRule&, const FoldingExceptions&) const
{
    return QStringLiteral("%1(%2)").arg(textFunction(), text);
}

QString SqliteDialect::estimatedRows(const TableName& table, const QString& identity) const
{
    // The highest rowid is found at once and is at least the number of rows, where rowids are the usual
    // 1, 2, 3, ...; rowids chosen far apart (or below 0) say nothing, and the rows are counted instead.
    if (identity.isEmpty())
        return SqlDialect::estimatedRows(table, identity);
    const QString id = quoteIdentifier(identity);
    const QString from = quoteTable(table);
    // Each MIN and MAX in a query of its own: SQLite finds one at once, both together only by a scan.
    return QStringLiteral("SELECT CASE WHEN (SELECT MIN(%1) FROM %2) >= 0 AND (SELECT MAX(%1) FROM %2) <= 100000000 "
                          "THEN (SELECT MAX(%1) FROM %2) ELSE (SELECT count(*) FROM %2) END")
        .arg(id, from);
}
