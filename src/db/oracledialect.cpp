#include "db/oracledialect.h"

int OracleDialect::deleteBatchSize() const
{
    return 1000; // the most expressions an IN list may hold (ORA-01795)
}

QString OracleDialect::tableList() const
{
    return QStringLiteral("select table_name from user_tables");
}

QString OracleDialect::columnList(const QString& table) const
{
    // No owner condition: same-named tables of other schemas the user can see add their columns too.
    quoteIdentifier(table); // refuses a name the preview could not carry either
    return QStringLiteral("SELECT COLUMN_NAME from ALL_TAB_COLUMNS where TABLE_NAME=%1").arg(quoteLiteral(table));
}

QString OracleDialect::createSequence(const QString& name) const
{
    return QStringLiteral("CREATE SEQUENCE %1 START WITH 1").arg(name);
}

QString OracleDialect::dropSequence(const QString& name) const
{
    return QStringLiteral("DROP SEQUENCE %1").arg(name);
}

QString OracleDialect::numberRows(const QString& table, const QString& column, const QString& sequence) const
{
    return QStringLiteral("UPDATE %1 SET %2 = %3.NEXTVAL")
        .arg(quoteIdentifier(table), quoteIdentifier(column), sequence);
}
