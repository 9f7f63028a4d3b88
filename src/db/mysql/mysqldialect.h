#pragma once

#include "db/oracle/oracledialect.h"
#include "db/sqldialect.h"

// The catalogue (information_schema) names a table by its schema, else the connection's database, and its
// name, which is also compared as bytes: the catalogue's own comparison may ignore the case that table names
// keep. The condition on the columns given.
QString CatalogueSchema(const TableName& table);
QString WhereCatalogueTable(const TableName& table, const QString& schemaColumn, const QString& nameColumn);

// MariaDB, and MySQL 8 where the two differ, through Qt's QMYSQL driver. The session's sql_mode
// (mysqlengine.cpp) makes double quotes quote names and backslashes plain characters in literals, so names
// and texts are written as for the other engines. An InnoDB table keyed by one whole-number column names
// each row by that key (_rowid), in whose order the rows are stored; any other table's rows are numbered as a
// plain read of the clustered index gives them (USE INDEX ()). The run reads the keys and fills the copy in
// one transaction whose shared locks keep writers out, and names the rows left out in a temporary table.
// Creating or dropping a table commits, so the run makes its tables empty before that transaction. Texts are
// compared as their bytes whatever the column's collation (the default ones ignore case and trailing blanks).
class MySqlDialect final : public SqlDialect
{
public:
    // MySQL 8 has neither ROWNUM() nor sequences; a user variable numbers its rows.
    enum class Server { MariaDb, MySql };
    explicit MySqlDialect(Server server) : m_server(server) {}

    DbEngine engine() const override { return DbEngine::MySql; }
    RowNumbering rowNumbering() const override { return RowNumbering::RowIdentity; }
    bool supports(Capability capability) const override;
    int deleteBatchSize() const override { return 10000; }
    // In characters on the server; counted here in bytes, so a longer name beyond ASCII is refused early.
    int maxNameBytes() const override { return 64; }
    int maxResultColumns() const override { return 4096; }
    bool sameColumnName(const QString& a, const QString& b) const override;
    bool sameTableName(const QString& a, const QString& b) const override { return a == b; }

    QString schemaQuery() const override { return QStringLiteral("SELECT DATABASE()"); }
    QString tableList() const override;
    QString columnList(const TableName& table) const override;
    QString tableNamed(const TableName& name) const override;
    QString tableColumns(const TableName& table) const override;
    QString countRows(const QString& query) const override;
    QString pageOfRows(const QString& query, int limit, qint64 offset) const override;
    QString estimatedRows(const TableName& table, const QString& identity) const override;

    QStringList rowIdentityNames() const override { return {QStringLiteral("_rowid")}; }
    QString hasRowIdentity(const TableName& table) const override;
    RowSource numberedRows(const TableName& table, const QString& number, const QStringList& columns) const override;
    QString isView(const TableName& table) const override;
    RowSource viewRows(const TableName& table, const QString& number, const QStringList& columns) const override;
    QStringList beginSnapshot(const TableName& table) const override;
    QStringList beginReadSnapshot() const override;
    ExclusionBinding exclusionBinding() const override { return ExclusionBinding::TemporaryTable; }
    QString keyColumn(const QString& column, const ColumnType& type) const override;
    QString whyNotGroupedExactly(const QString& column, const ColumnType& type) const override;
    QStringList copyFirstOfEachGroup(const TableName& newTable, const RowSource& rows, const QString& groupingKey,
                                     const QString& order = {}, const TableName& removedTo = {},
                                     bool none = false) const override;
    QString lockWaitOf(int serverProcessId) const override;

    // mysqldefinition.cpp: the definition kept (CREATE TABLE ... LIKE) and the clean-up in place.
    TableDefinition definitionFor(const TableName& source, const TableName& copy, const CatalogueReader& read,
                                  const ObjectNamer& name) const override;
    QString namesInSchema(const TableName& table) const override;
    QStringList reachedByDeletes(const TableName& table, const CatalogueReader& read) const override;
    QString deleteIncluded(const RowSource& rows) const override;
    QStringList moveOthersOfEachGroup(const RowSource& rows, const QString& groupingKey, const QString& order,
                                      const TableName& removedTo, bool none = false) const override;
    QString rowIdentityNeeds() const override
    {
        return QStringLiteral("an InnoDB table keyed by one whole-number column has one");
    }

protected:
    QString groupedColumn(const QString& key, const ColumnType& type, const KeyRule& rule,
                          const FoldingExceptions& exceptions) const override;
    QString trimmedText(const QString& text) const override;
    QString makeExclusionTable(const RowSource& rows) const override;
    QString fillExclusions(const RowSource& rows, const QList<qint64>& identities) const override;
    QString exclusionTest(const RowSource& rows, bool inSet) const override;
    QString orderedCopy(const QString& statement, const RowSource& rows) const override;
    QString copyInto(const TableName& table, const RowSource& rows) const override;

private:
    QString exclusionsOf(const RowSource& rows) const;
    // The rows of source (a table or view under the alias t) numbered as they are read.
    RowSource numberedRead(const TableName& table, const QString& number, const QStringList& columns,
                           const QString& source) const;

    Server m_server;
};

// MariaDB in its Oracle mode (sql_mode ORACLE): the run's statements exactly as for Oracle, the table and
// column lists from MariaDB's own catalogue. What that mode lacks is not used: without ROWID there is no
// server plan (and so no NLS_LOWER or TRANSLATE: texts are matched by the client), ORDER BY takes no NULLS
// FIRST or LAST (its nulls already come first), and a timestamp is keyed by the server's own text with every
// fractional digit instead of TO_CHAR's XFF format.
class MariaDbOracleDialect final : public OracleDialect
{
public:
    DbEngine engine() const override { return DbEngine::MySql; }
    QString routeName() const override { return QStringLiteral("MariaDB in its Oracle mode"); }
    bool supports(Capability capability) const override;
    int maxNameBytes() const override { return 64; }
    int maxResultColumns() const override { return 4096; }
    bool sameColumnName(const QString& a, const QString& b) const override;
    bool sameTableName(const QString& a, const QString& b) const override { return a == b; }

    QString tableList() const override;
    QString columnList(const TableName& table) const override;
    QString tableNamed(const TableName& name) const override;
    QString tableColumns(const TableName& table) const override;
    QString keyColumn(const QString& column, const ColumnType& type) const override;
    QString pageOfRows(const QString& query, int limit, qint64 offset) const override;
    QString lockWaitOf(int serverProcessId) const override;
};
