#include "db/oracle/oracledialect.h"

bool OracleDialect::supports(Capability capability) const
{
    // ROWID names each row for the server plan; Oracle's own comparison already takes '' for null and
    // numbers by value.
    return capability == Capability::Sequences || capability == Capability::DroppingColumnDropsIndex ||
           capability == Capability::FindsFirstRowsItself;
}

int OracleDialect::deleteBatchSize() const
{
    return 1000; // the most expressions an IN list may hold (ORA-01795)
}

QString OracleDialect::tableList() const
{
    return QStringLiteral("select table_name from user_tables");
}

QString OracleDialect::columnList(const TableName& table) const
{
    // No owner condition: same-named tables of other schemas the user can see add their columns too.
    quoteTable(table); // refuses a name the preview could not carry either
    return QStringLiteral("SELECT COLUMN_NAME from ALL_TAB_COLUMNS where TABLE_NAME=%1").arg(quoteLiteral(table.name));
}

QString OracleDialect::tableNamed(const TableName& name) const
{
    if (!name.schema.isEmpty()) // a table of another owner
        return QStringLiteral("SELECT COUNT(*) FROM ALL_TABLES WHERE OWNER = %1 AND TABLE_NAME = %2")
            .arg(quoteLiteral(name.schema), quoteLiteral(name.name));
    return QStringLiteral("SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = %1").arg(quoteLiteral(name.name));
}

QString OracleDialect::tableColumns(const TableName& table) const
{
    // USER_TAB_COLUMNS (and ALL_TAB_COLUMNS) leave hidden columns out; the chosen table is one of the user's
    // own, or of the owner named.
    quoteTable(table);
    const QString where = table.schema.isEmpty()
                              ? QStringLiteral("USER_TAB_COLUMNS WHERE TABLE_NAME = %1").arg(quoteLiteral(table.name))
                              : QStringLiteral("ALL_TAB_COLUMNS WHERE OWNER = %1 AND TABLE_NAME = %2")
                                    .arg(quoteLiteral(table.schema), quoteLiteral(table.name));
    return QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, 0, CASE WHEN DATA_TYPE IN ('CHAR', 'NCHAR', 'VARCHAR2', "
                          "'NVARCHAR2', 'CLOB', 'NCLOB', 'LONG') THEN 'text' WHEN DATA_TYPE IN ('NUMBER', 'FLOAT', "
                          "'BINARY_FLOAT', 'BINARY_DOUBLE') THEN 'number' WHEN DATA_TYPE IN ('RAW', 'LONG RAW', "
                          "'BLOB') THEN 'bytes' ELSE 'other' END FROM %1 ORDER BY COLUMN_ID")
        .arg(where);
}

QString OracleDialect::keyColumn(const QString& column, const ColumnType& type) const
{
    // A CHAR or NCHAR comes padded to its length: without the padding, as texts of other types compare.
    // A TIMESTAMP keeps up to nine fractional digits, a QDateTime three: the key takes the server's text
    // with every digit the type holds (FF without a number), and the zone where the type has one.
    const QString name = quoteIdentifier(column);
    const QString& declared = type.declared;
    if (declared == QLatin1String("CHAR") || declared == QLatin1String("NCHAR"))
        return QStringLiteral("RTRIM(%1)").arg(name);
    if (!declared.startsWith(QLatin1String("TIMESTAMP")))
        return name;
    const bool zoned = declared.contains(QLatin1String("TIME ZONE")) && !declared.contains(QLatin1String("LOCAL"));
    return QStringLiteral("TO_CHAR(%1, %2)")
        .arg(name,
             zoned ? QStringLiteral("'YYYY-MM-DD HH24:MI:SSXFF TZR'") : QStringLiteral("'YYYY-MM-DD HH24:MI:SSXFF'"));
}

QString OracleDialect::createSequence(const QString& name) const
{
    return QStringLiteral("CREATE SEQUENCE %1 START WITH 1").arg(name);
}

QString OracleDialect::dropSequence(const QString& name) const
{
    return QStringLiteral("DROP SEQUENCE %1").arg(name);
}

QString OracleDialect::numberRows(const TableName& table, const QString& column, const QString& sequence) const
{
    return QStringLiteral("UPDATE %1 SET %2 = %3.NEXTVAL").arg(quoteTable(table), quoteIdentifier(column), sequence);
}

QString OracleDialect::aliased(const QString& source, const QString& alias) const
{
    return QStringLiteral("%1 %2").arg(source, alias); // Oracle takes no AS before a table's alias
}

QString OracleDialect::selectValue(const QString& expression) const
{
    return QStringLiteral("SELECT %1 FROM DUAL").arg(expression);
}

RowSource OracleDialect::tableRows(const TableName& table, const QString&) const
{
    // ROWID names each row; it is no column's name.
    return {
        aliased(quoteTable(table), QStringLiteral("s")), QStringLiteral("s.ROWID"), QStringLiteral("s.*"), false, {}};
}

RowSource OracleDialect::numberedRows(const TableName& table, const QString& number, const QStringList& columns) const
{
    RowSource rows = SqlDialect::numberedRows(table, number, columns);
    // ROWNUM numbers the rows of a plain read; t.* because * cannot follow another column here.
    rows.from =
        aliased(QStringLiteral("(SELECT ROWNUM AS %1, t.* FROM %2 t)").arg(quoteIdentifier(number), quoteTable(table)),
                QStringLiteral("s"));
    return rows;
}

QString OracleDialect::groupedColumn(const QString& key, const ColumnType& type, const KeyRule& rule,
                                     const FoldingExceptions& exceptions) const
{
    // Oracle's own comparison of what the key query reads is the equality rule ('' is null, numbers by value);
    // texts as the rule changes them. Null and the empty text are one value in Oracle whatever the rule.
    return rule.changesTexts() && type.family == ValueFamily::Text ? matchedText(key, rule, exceptions) : key;
}

QString OracleDialect::whyNotGroupedExactly(const QString& column, const ColumnType& type) const
{
    // Large objects cannot be grouped or compared in SQL.
    static const QStringList largeObjects = {QStringLiteral("CLOB"), QStringLiteral("NCLOB"), QStringLiteral("BLOB"),
                                             QStringLiteral("LONG"), QStringLiteral("LONG RAW")};
    if (!largeObjects.contains(type.declared))
        return {};
    return QStringLiteral("Oracle cannot group the %1 column %2").arg(type.declared, column);
}

QString OracleDialect::trimmedText(const QString& text) const
{
    const QString blanks = QStringLiteral("' ' || CHR(9) || CHR(10) || CHR(11) || CHR(12) || CHR(13)");
    return QStringLiteral("LTRIM(RTRIM(%1, %2), %2)").arg(text, blanks);
}

QString OracleDialect::lowerCaseText(const QString& text) const
{
    return QStringLiteral("NLS_LOWER(%1)").arg(text);
}

QString OracleDialect::replacedText(const QString& text, const QString& from, const QString& to) const
{
    return QStringLiteral("REPLACE(%1, %2, %3)").arg(text, quoteLiteral(from), quoteLiteral(to));
}

QString OracleDialect::translatedText(const QString& text, const QString& from, const QString& to) const
{
    return QStringLiteral("TRANSLATE(%1, %2, %3)").arg(text, quoteLiteral(from), quoteLiteral(to));
}
