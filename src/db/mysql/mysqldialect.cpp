#include "db/mysql/mysqldialect.h"

QString CatalogueSchema(const TableName& table)
{
    return table.schema.isEmpty() ? QStringLiteral("DATABASE()") : SqlDialect::quoteLiteral(table.schema);
}

QString WhereCatalogueTable(const TableName& table, const QString& schemaColumn, const QString& nameColumn)
{
    const QString name = SqlDialect::quoteLiteral(table.name);
    return QStringLiteral("%1 = %2 AND %3 = %4 AND CAST(%3 AS BINARY) = CAST(%4 AS BINARY)")
        .arg(schemaColumn, CatalogueSchema(table), nameColumn, name);
}

namespace {

QString whereTable(const TableName& table)
{
    return WhereCatalogueTable(table, QStringLiteral("TABLE_SCHEMA"), QStringLiteral("TABLE_NAME"));
}

// --- What the plain and the Oracle mode share: the catalogue (information_schema) and MariaDB's rules ---

// The user's tables: base tables and system-versioned ones, not views or sequences.
const QString kTableTypes = QStringLiteral("TABLE_TYPE IN ('BASE TABLE', 'SYSTEM VERSIONED')");

QString tablesOfTheDatabase()
{
    // No ORDER BY: the catalogue's own order is the list's order.
    return QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND %1")
        .arg(kTableTypes);
}

QString tableCount(const TableName& name)
{
    return QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE %1 AND %2")
        .arg(whereTable(name), kTableTypes);
}

// The columns that SELECT * gives (an INVISIBLE one it leaves out), in their order.
QString visibleColumns(const TableName& table)
{
    return QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE %1 AND EXTRA NOT LIKE "
                          "'%INVISIBLE%' ORDER BY ORDINAL_POSITION")
        .arg(whereTable(table));
}

// Every column with its declared type (as declared selects it), whether SELECT * leaves it out, and its
// family: texts of every character set, numbers (YEAR among them), bytes (binary strings, BIT, geometry),
// anything else (dates and times, ENUM, SET, INET6, UUID, ...) by its text form.
QString columnsWithTypes(const TableName& table, const QString& declared)
{
    return QStringLiteral(
               "SELECT COLUMN_NAME, %1, CASE WHEN EXTRA LIKE '%INVISIBLE%' THEN 1 ELSE 0 END, CASE WHEN DATA_TYPE IN "
               "('char', 'varchar', 'tinytext', 'text', 'mediumtext', 'longtext', 'json') THEN 'text' WHEN DATA_TYPE "
               "IN ('tinyint', 'smallint', 'mediumint', 'int', 'bigint', 'decimal', 'float', 'double', 'year') THEN "
               "'number' WHEN DATA_TYPE IN ('binary', 'varbinary', 'tinyblob', 'blob', 'mediumblob', 'longblob', "
               "'bit', 'geometry', 'point', 'linestring', 'polygon', 'multipoint', 'multilinestring', 'multipolygon', "
               "'geometrycollection') THEN 'bytes' ELSE 'other' END FROM information_schema.COLUMNS WHERE %2 ORDER "
               "BY ORDINAL_POSITION")
        .arg(declared, whereTable(table));
}

// Column names are one name in either case, letter by letter (MariaDB lowers İ to i as well).
bool sameNameInAnyCase(const QString& a, const QString& b)
{
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    if (x.size() != y.size())
        return false;
    for (qsizetype i = 0; i < x.size(); ++i) {
        if (QChar::toLower(char32_t(x[i])) != QChar::toLower(char32_t(y[i])))
            return false;
    }
    return true;
}

QString pageOf(const SqlDialect& dialect, const QString& query, int limit, qint64 offset)
{
    return QStringLiteral("SELECT * FROM %1 LIMIT %2 OFFSET %3")
        .arg(dialect.aliased(QStringLiteral("(%1)").arg(query), QStringLiteral("p")), QString::number(limit),
             QString::number(offset));
}

// What another connection of the same user sees without the PROCESS privilege: waits for a table's
// metadata lock (DDL, LOCK TABLES) or a table lock (MyISAM). A wait for an InnoDB row lock reads as
// "Sending data" there, like any read.
QString lockWaitIn(int serverProcessId)
{
    return QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 AND STATE LIKE "
                          "'Waiting for %lock'")
        .arg(QString::number(serverProcessId));
}

// FLOAT values come as six digits, which two different values can share; as DOUBLE every one keeps its own.
bool isFloat(const ColumnType& type)
{
    return type.family == ValueFamily::Number && type.declared.startsWith(QLatin1String("float"), Qt::CaseInsensitive);
}

} // namespace

// --- MariaDB and MySQL ---

bool MySqlDialect::supports(Capability capability) const
{
    switch (capability) {
    case Capability::HoldsSnapshots:
    case Capability::FindsFirstRowsItself:
    case Capability::SeesLockWaitsOfOthers:
    case Capability::DefinitionsCommit:
    case Capability::TemporaryTablesHideTables:
    case Capability::NullsComeFirst:
    case Capability::DriverBuffersResults:
    case Capability::CopiesDefinitions:
    case Capability::CleansInPlace:
    case Capability::GroupsByWindow:
        return true;
    default:
        return false;
    }
}

bool MySqlDialect::sameColumnName(const QString& a, const QString& b) const
{
    return sameNameInAnyCase(a, b);
}

QString MySqlDialect::tableList() const
{
    return tablesOfTheDatabase();
}

QString MySqlDialect::columnList(const TableName& table) const
{
    quoteTable(table);
    return visibleColumns(table);
}

QString MySqlDialect::tableNamed(const TableName& name) const
{
    return tableCount(name);
}

QString MySqlDialect::tableColumns(const TableName& table) const
{
    quoteTable(table);
    return columnsWithTypes(table, QStringLiteral("COLUMN_TYPE"));
}

QString MySqlDialect::countRows(const QString& query) const
{
    return QStringLiteral("SELECT COUNT(*) FROM (%1) AS q").arg(query);
}

QString MySqlDialect::pageOfRows(const QString& query, int limit, qint64 offset) const
{
    return pageOf(*this, query, limit, offset);
}

QString MySqlDialect::estimatedRows(const TableName& table, const QString&) const
{
    // The catalogue's estimate (InnoDB's is rough, MyISAM's exact), else a count.
    return QStringLiteral("SELECT COALESCE(NULLIF((SELECT TABLE_ROWS FROM information_schema.TABLES WHERE %1), 0), "
                          "(SELECT COUNT(*) FROM %2))")
        .arg(whereTable(table), quoteTable(table));
}

QString MySqlDialect::hasRowIdentity(const TableName& table) const
{
    // _rowid is the primary key (or the first unique key of NOT NULL columns, which InnoDB then clusters by)
    // where that key is one whole-number column; a BIGINT UNSIGNED may not fit a row's name. MyISAM keeps its
    // rows apart from the key's order.
    const QString where = whereTable(table);
    return QStringLiteral(
               "SELECT CASE WHEN (SELECT COUNT(*) FROM information_schema.COLUMNS WHERE %1 AND COLUMN_KEY = 'PRI') = 1 "
               "AND (SELECT COUNT(*) FROM information_schema.COLUMNS WHERE %1 AND COLUMN_KEY = 'PRI' AND DATA_TYPE IN "
               "('tinyint', 'smallint', 'mediumint', 'int', 'bigint') AND COLUMN_TYPE NOT LIKE 'bigint%unsigned%') = 1 "
               "AND (SELECT ENGINE FROM information_schema.TABLES WHERE %1) = 'InnoDB' THEN 1 ELSE 0 END")
        .arg(where);
}

RowSource MySqlDialect::numberedRows(const TableName& table, const QString& number, const QStringList& columns) const
{
    // A plain SELECT may read a secondary index that covers the columns, in that index's order; USE INDEX ()
    // reads the clustered one, the table's own order. ROW_NUMBER() OVER () would number the rows in an order
    // of its own; ROWNUM() numbers them as they are read.
    return numberedRead(table, number, columns, QStringLiteral("%1 AS t USE INDEX ()").arg(quoteTable(table)));
}

QString MySqlDialect::isView(const TableName& table) const
{
    return QStringLiteral("SELECT COUNT(*) FROM information_schema.VIEWS WHERE %1").arg(whereTable(table));
}

// A view has no index of its own to ask for (USE INDEX is refused there): its rows as a plain read gives them.
RowSource MySqlDialect::viewRows(const TableName& table, const QString& number, const QStringList& columns) const
{
    return numberedRead(table, number, columns, QStringLiteral("%1 AS t").arg(quoteTable(table)));
}

RowSource MySqlDialect::numberedRead(const TableName& table, const QString& number, const QStringList& columns,
                                     const QString& source) const
{
    RowSource rows = SqlDialect::numberedRows(table, number, columns);
    const QString name = quoteIdentifier(number);
    // The columns by name: t.* would leave out an INVISIBLE one that a copy with the definition fills.
    QStringList read;
    for (const QString& column : columns)
        read << QStringLiteral("t.") + quoteIdentifier(column);
    const QString selected = read.join(QStringLiteral(", "));
    rows.from = m_server == Server::MariaDb
                    ? QStringLiteral("(SELECT ROWNUM() AS %1, %2 FROM %3) AS s").arg(name, selected, source)
                    : QStringLiteral("(SELECT @verallion_row := @verallion_row + 1 AS %1, %2 FROM (SELECT "
                                     "@verallion_row := 0) AS z, %3) AS s")
                          .arg(name, selected, source);
    rows.identity = QStringLiteral("s.") + name;
    return rows;
}

QStringList MySqlDialect::beginSnapshot(const TableName&) const
{
    // Each read of the transaction takes shared locks on the rows it reads (and the gaps between them), so no
    // writer changes, adds or removes a row between the key read and the copy: it waits for the commit. A
    // consistent snapshot alone would not do: the copy, an INSERT ... SELECT, reads the latest rows.
    return {QStringLiteral("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"), QStringLiteral("START TRANSACTION")};
}

QStringList MySqlDialect::beginReadSnapshot() const
{
    return {QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"),
            QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY")};
}

QString MySqlDialect::keyColumn(const QString& column, const ColumnType& type) const
{
    // Anything but texts, numbers and bytes as its text form, which keeps every fractional digit (Qt's
    // driver keeps milliseconds) and is what the rule compares. A TIMESTAMP's text is the session's time
    // zone's, so two instants that read alike there are one value, as on every other route.
    const QString name = quoteIdentifier(column);
    if (isFloat(type))
        return QStringLiteral("CAST(%1 AS DOUBLE)").arg(name);
    if (type.family == ValueFamily::Other)
        return QStringLiteral("CAST(%1 AS CHAR)").arg(name);
    return name;
}

QString MySqlDialect::whyNotGroupedExactly(const QString& column, const ColumnType& type) const
{
    // The server compares at most max_sort_length bytes of a value where it ranks rows (65,536 in the run's
    // session, see mysqlengine.cpp): enough for every type but the MEDIUM and LONG ones.
    static const QStringList longer = {QStringLiteral("mediumtext"), QStringLiteral("longtext"),
                                       QStringLiteral("mediumblob"), QStringLiteral("longblob"),
                                       QStringLiteral("json")};
    if (type.family == ValueFamily::Unknown)
        return QStringLiteral("the type of column %1 (%2) is not known to the server plan").arg(column, type.declared);
    if (longer.contains(type.declared.toLower()))
        return QStringLiteral("the server compares only the first 65,536 bytes of the %1 column %2 when it ranks rows")
            .arg(type.declared, column);
    return {};
}

QString MySqlDialect::groupedColumn(const QString& key, const ColumnType& type, const KeyRule& rule,
                                    const FoldingExceptions& exceptions) const
{
    // Texts and text forms as their bytes (BINARY compares without padding and without collation), null as
    // the empty text unless the two are told apart; numbers by value (DECIMAL 1.0 = 1.00), bytes as bytes.
    if (type.family != ValueFamily::Text && type.family != ValueFamily::Other)
        return key;
    QString bytes = QStringLiteral("CAST(%1 AS BINARY)").arg(key);
    if (type.family == ValueFamily::Text && rule.changesTexts())
        bytes = matchedText(bytes, rule, exceptions);
    return rule.nullDistinct ? bytes : QStringLiteral("COALESCE(%1, '')").arg(bytes);
}

QString MySqlDialect::trimmedText(const QString& text) const
{
    // The backslashes reach the regular expression as they are (NO_BACKSLASH_ESCAPES).
    return QStringLiteral(R"(REGEXP_REPLACE(%1, '^[ \t\n\x0B\f\r]+|[ \t\n\x0B\f\r]+$', ''))").arg(text);
}

QStringList MySqlDialect::copyFirstOfEachGroup(const TableName& newTable, const RowSource& rows,
                                               const QString& groupingKey, const QString& order,
                                               const TableName& removedTo, bool none) const
{
    // The server may read the set of first rows first and fetch the table's rows by it: the table's order
    // is asked for.
    QStringList statements = SqlDialect::copyFirstOfEachGroup(newTable, rows, groupingKey, order, removedTo, none);
    for (QString& statement : statements)
        statement = orderedCopy(statement, rows);
    return statements;
}

QString MySqlDialect::lockWaitOf(int serverProcessId) const
{
    return lockWaitIn(serverProcessId);
}

QString MySqlDialect::exclusionsOf(const RowSource& rows) const
{
    return quoteIdentifier(rows.exclusions.isEmpty() ? exclusionSet() : rows.exclusions);
}

QString MySqlDialect::makeExclusionTable(const RowSource& rows) const
{
    // The session's own, made inside the transaction without ending it.
    return QStringLiteral("CREATE TEMPORARY TABLE %1 (id BIGINT PRIMARY KEY)").arg(exclusionsOf(rows));
}

QString MySqlDialect::fillExclusions(const RowSource& rows, const QList<qint64>& identities) const
{
    QStringList values;
    values.reserve(identities.size());
    for (const qint64 identity : identities)
        values << QStringLiteral("(%1)").arg(identity);
    return QStringLiteral("INSERT INTO %1 (id) VALUES %2").arg(exclusionsOf(rows), values.join(QStringLiteral(", ")));
}

QString MySqlDialect::exclusionTest(const RowSource& rows, bool inSet) const
{
    return QStringLiteral("%1EXISTS (SELECT 1 FROM %2 AS x WHERE x.id = %3)")
        .arg(inSet ? QString() : QStringLiteral("NOT "), exclusionsOf(rows), rows.identity);
}

QString MySqlDialect::orderedCopy(const QString& statement, const RowSource& rows) const
{
    return QStringLiteral("%1 ORDER BY %2").arg(statement, rows.identity);
}

QString MySqlDialect::copyInto(const TableName& table, const RowSource& rows) const
{
    if (!rows.into.isEmpty())
        return SqlDialect::copyInto(table, rows);
    return QStringLiteral("INSERT INTO %1 SELECT %2 FROM %3").arg(quoteTable(table), rows.selected, rows.from);
}

// --- MariaDB's Oracle mode ---

bool MariaDbOracleDialect::supports(Capability capability) const
{
    switch (capability) {
    case Capability::Sequences:
    case Capability::DroppingColumnDropsIndex:
    case Capability::SeesLockWaitsOfOthers:
    case Capability::NullsComeFirst:
    case Capability::DriverBuffersResults:
        return true;
    default:
        return false;
    }
}

bool MariaDbOracleDialect::sameColumnName(const QString& a, const QString& b) const
{
    return sameNameInAnyCase(a, b);
}

QString MariaDbOracleDialect::tableList() const
{
    return tablesOfTheDatabase();
}

QString MariaDbOracleDialect::columnList(const TableName& table) const
{
    quoteTable(table);
    return visibleColumns(table);
}

QString MariaDbOracleDialect::tableNamed(const TableName& name) const
{
    return tableCount(name);
}

QString MariaDbOracleDialect::tableColumns(const TableName& table) const
{
    // The type's name in capitals, as Oracle's catalogue writes it: a CHAR is read without its padding as
    // on Oracle.
    quoteTable(table);
    return columnsWithTypes(table, QStringLiteral("UPPER(DATA_TYPE)"));
}

QString MariaDbOracleDialect::keyColumn(const QString& column, const ColumnType& type) const
{
    // Dates and times as the server's own text, which the run's reader takes with every fractional digit.
    if (isFloat(type))
        return QStringLiteral("CAST(%1 AS DOUBLE)").arg(quoteIdentifier(column));
    if (type.family == ValueFamily::Other)
        return quoteIdentifier(column);
    return OracleDialect::keyColumn(column, type);
}

QString MariaDbOracleDialect::pageOfRows(const QString& query, int limit, qint64 offset) const
{
    return pageOf(*this, query, limit, offset);
}

QString MariaDbOracleDialect::lockWaitOf(int serverProcessId) const
{
    return lockWaitIn(serverProcessId);
}
