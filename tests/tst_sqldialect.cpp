/*
 * Checks, engine by engine, the SQL text that the Oracle, SQLite and PostgreSQL dialects render,
 * plus PostgreSQL reached through ODBC. The data function calls each dialect while it builds its
 * rows, so every statement is rendered before any comparison runs, and statementTexts only
 * compares the stored pair of texts. The other two tests read the flags and limits that each
 * dialect reports, and check how literals and identifiers are quoted. They also check that names
 * holding a double quote are refused rather than rendered.
 */
#include <QTest>

#include "db/odbc/odbcdialects.h"
#include "db/oracle/oracledialect.h"
#include "db/postgres/postgresdialect.h"
#include "db/sqlite/sqlitedialect.h"
#include "engine/dedupcopy.h"
#include "testsupport.h"

// Every statement text of every engine, in one table: what each dialect renders for given names.
class TestSqlDialect : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void statementTexts_data();
    void statementTexts();
    void capabilities();
    void namesWithADoubleQuoteAreRefused();
};

// Each row holds one rendered text and the exact text it must equal. Whitespace, letter case and
// quoting all count, so a changed space in a dialect breaks its row here.
void TestSqlDialect::statementTexts_data()
{
    QTest::addColumn<QString>("rendered");
    QTest::addColumn<QString>("expected");
    const OracleDialect oracle;
    const SqliteDialect sqlite;
    const PostgresDialect postgres;
    // The shared temporary names come from the constants, so the expected texts follow any change
    // to them. qcol is the number column in the double quotes that Oracle and PostgreSQL put
    // around identifiers.
    const QString seq = kTempSequenceName;
    const QString col = kTempColumnName;
    const QString idx = kTempIndexName;
    const QString qcol = u'"' + col + u'"';

    // Oracle, byte for byte, for plain, lower-case and awkward names.
    struct Names
    {
        // The label goes into every row name of its set, which keeps the row names unique across
        // the three sets.
        const char* label;
        QString table, newName;
        QStringList columns;
        // The expected rendering of columns: each name in double quotes, joined by a comma and a
        // space.
        QString quotedColumns;
    };
    const Names sets[] = {
        {"plain upper-case names", "CUSTOMERS", "CUSTOMERS2", {"NAME", "CITY"}, R"("NAME", "CITY")"},
        {"lower-case names", "customers", "customers2", {"name", "city"}, R"("name", "city")"},
        {"apostrophes and blanks", "O'Brien's list", "O'Brien's copy", {"it's", "last name"}, R"("it's", "last name")"},
    };
    for (const Names& n : sets) {
        const QString q = u'"' + n.newName + u'"';
        // Builds the row name from the set's label and the step. The QString behind qPrintable
        // lives until newRow has returned, and the lambda hands back the row so the caller can
        // stream both values into it.
        const auto row = [&](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(QStringLiteral("oracle, %1: %2").arg(n.label, what)));
        };
        row("drop") << oracle.dropTable(n.newName) << "DROP TABLE " + q;
        // The copy statement has a lower-case "from", and the comparison is exact, so the expected
        // text keeps it.
        row("copy") << oracle.copyTable(n.newName, n.table)
                    << "CREATE TABLE " + q + " AS SELECT * from \"" + n.table + "\"";
        row("add column") << oracle.addNumberColumn(n.newName, col) << "ALTER TABLE " + q + " ADD " + qcol + " INT";
        // The sequence name is rendered bare, unquoted, in front of NEXTVAL.
        row("number") << oracle.numberRows(n.newName, col, seq)
                      << "UPDATE " + q + " SET " + qcol + " = " + seq + ".NEXTVAL";
        row("index") << oracle.indexNumberColumn(n.newName, col, idx)
                     << "CREATE INDEX " + idx + " ON " + q + " (" + qcol + ")";
        // The key query over a numbered copy reads the number column first, then the key columns,
        // and orders by the number column.
        row("keys") << oracle.keyQuery(oracle.rowsNumberedBy(n.newName, col), n.columns)
                    << "SELECT " + qcol + ", " + n.quotedColumns + " FROM " + q + " ORDER BY " + qcol;
        // The numbers appear in the order given, 6, 5, 3; they are not sorted.
        row("delete") << oracle.deleteRows(n.newName, col, {6, 5, 3})
                      << "DELETE FROM " + q + " WHERE " + qcol + " IN (6, 5, 3)";
        row("drop column") << oracle.dropNumberColumn(n.newName, col) << "ALTER TABLE " + q + " DROP COLUMN " + qcol;
        row("read back") << oracle.selectAll(n.newName) << "SELECT * FROM " + q;
    }
    // The expected text spells out the value of kTempSequenceName, so a change to that constant
    // must be made here too.
    QTest::newRow("oracle: sequence") << oracle.createSequence(seq)
                                      << "CREATE SEQUENCE TEMP_SEQ_CREATED_BY_TOLVENKARIS START WITH 1";
    QTest::newRow("oracle: sequence drop")
        << oracle.dropSequence(seq) << "DROP SEQUENCE TEMP_SEQ_CREATED_BY_TOLVENKARIS";
    QTest::newRow("oracle: table list") << oracle.tableList() << "select table_name from user_tables";
    // Here the table name goes into a string literal, not an identifier, so its letter case is
    // compared as written.
    QTest::newRow("oracle: column list") << oracle.columnList("CUSTOMERS")
                                         << "SELECT COLUMN_NAME from ALL_TAB_COLUMNS where TABLE_NAME='CUSTOMERS'";
    // Inside the literal the apostrophe is doubled. In the preview row below it stays single,
    // because there the name is a double-quoted identifier.
    QTest::newRow("oracle: column list, apostrophe doubled in the literal only")
        << oracle.columnList("O'Brien") << "SELECT COLUMN_NAME from ALL_TAB_COLUMNS where TABLE_NAME='O''Brien'";
    QTest::newRow("oracle: column list, letter case kept")
        << oracle.columnList("Mixed case") << "SELECT COLUMN_NAME from ALL_TAB_COLUMNS where TABLE_NAME='Mixed case'";
    QTest::newRow("oracle: preview, apostrophe kept") << oracle.preview("O'Brien") << "SELECT * FROM \"O'Brien\"";
    // Oracle wraps the counted query without a subquery alias; PostgreSQL adds "AS q" further
    // down.
    QTest::newRow("oracle: count") << oracle.countRows("SELECT a FROM t") << "SELECT COUNT(*) FROM (SELECT a FROM t)";

    // SQLite tables are always qualified with the main schema.
    QTest::newRow("sqlite: preview, the main schema's table")
        << sqlite.preview("O'Brien") << "SELECT * FROM \"main\".\"O'Brien\"";
    // The second argument is the page size and the third the offset. The '%2' inside the user's
    // query must survive rendering, so the query text is never used as a placeholder template
    // after it has been inserted.
    QTest::newRow("sqlite: a page, a %2 in the query left alone")
        << sqlite.pageOfRows("SELECT '%2' AS a", 256, 512) << "SELECT * FROM (SELECT '%2' AS a) LIMIT 256 OFFSET 512";
    // Rows of table s, identified by their rowid, under the alias s.
    const RowSource sqliteRows = sqlite.tableRows("s", "rowid");
    // With false, rows are filtered through the exclusion function applied to the row identity.
    // With true, no row is set aside and the WHERE clause is left out entirely.
    QTest::newRow("sqlite: copy without the rows set aside")
        << sqlite.copyExcluding("n", sqliteRows, false)
        << "CREATE TABLE \"main\".\"n\" AS SELECT s.* FROM \"main\".\"s\" AS s WHERE NOT "
           "verallion_excluded(s.\"rowid\")";
    QTest::newRow("sqlite: copy when no row is set aside")
        << sqlite.copyExcluding("n", sqliteRows, true)
        << "CREATE TABLE \"main\".\"n\" AS SELECT s.* FROM \"main\".\"s\" AS s";
    // Estimates the row count from the highest rowid, but only while all rowids lie between zero
    // and the bound in the CASE. Outside that range it falls back to count(*).
    QTest::newRow("sqlite: rows from the highest rowid")
        << sqlite.estimatedRows("s", "_rowid_")
        << "SELECT CASE WHEN (SELECT MIN(\"_rowid_\") FROM \"main\".\"s\") >= 0 AND (SELECT MAX(\"_rowid_\") FROM "
           "\"main\".\"s\") <= 100000000 THEN (SELECT MAX(\"_rowid_\") FROM \"main\".\"s\") ELSE (SELECT count(*) FROM "
           "\"main\".\"s\") END";
    // The type map marks "A" as TEXT, yet SQLite still reads the key column as it is, with no
    // cast.
    QTest::newRow("sqlite: key columns as they are")
        << sqlite.keyQuery(sqliteRows, {"A", "b"}, {{"A", {"TEXT"}}})
        << "SELECT s.\"rowid\", \"A\", \"b\" FROM \"main\".\"s\" AS s ORDER BY s.\"rowid\"";
    QTest::newRow("sqlite: table list without internal and shadow tables")
        << sqlite.tableList()
        << "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name "
           "NOT IN (SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'shadow')";
    QTest::newRow("sqlite: column list in table order, generated columns too")
        << sqlite.columnList("O'Brien")
        << "SELECT name FROM pragma_table_xinfo('O''Brien', 'main') WHERE hidden <> 1 ORDER BY cid";
    // beginSnapshot returns a list of statements; for SQLite the list holds only BEGIN IMMEDIATE.
    QTest::newRow("sqlite: snapshot") << sqlite.beginSnapshot("s").join(u';') << "BEGIN IMMEDIATE";
    // The numbered read wraps the table in a subselect that numbers rows with ROW_NUMBER() OVER
    // (). The key query then reads the number column "N" without the s prefix.
    QTest::newRow("sqlite: numbered read of the keys")
        << sqlite.keyQuery(sqlite.numberedRows("s", "N", {"k"}), {"k"})
        << "SELECT \"N\", \"k\" FROM (SELECT ROW_NUMBER() OVER () AS \"N\", * FROM \"main\".\"s\") AS s ORDER BY "
           "\"N\"";
    // Over a numbered read the copy selects only the listed columns, so the number column "N" does
    // not end up in the new table.
    QTest::newRow("sqlite: numbered read's copy without the rows set aside")
        << sqlite.copyExcluding("n", sqlite.numberedRows("s", "N", {"id", "k"}), false)
        << "CREATE TABLE \"main\".\"n\" AS SELECT \"id\", \"k\" FROM (SELECT ROW_NUMBER() OVER () AS \"N\", * FROM "
           "\"main\".\"s\") AS s WHERE NOT verallion_excluded(\"N\")";
    // The table listed is the table read, whatever the search path puts first (pg_catalog, pg_temp).
    QTest::newRow("postgres: the listed table's schema, the run's own objects in the session's")
        << postgres.copyExcluding({"public", "pg_am2"}, postgres.tableRows({"public", "pg_am"}, "ctid"), false) + ";" +
               postgres.tableNamed(TableName{"public", "verallion_excluded"})
        << "CREATE TABLE \"public\".\"pg_am2\" AS SELECT s.* FROM \"public\".\"pg_am\" AS s WHERE NOT EXISTS (SELECT 1 "
           "FROM pg_temp.verallion_excluded AS x WHERE x.id = s.\"ctid\") ORDER BY s.\"ctid\";SELECT count(*) FROM "
           "pg_catalog.pg_tables WHERE schemaname = 'public' AND tablename = 'verallion_excluded'";
    // A PostgreSQL table named s without a schema, identified by ctid.
    const RowSource pgRows = postgres.tableRows("s", "ctid");
    // With "-" as the keep order, the key query has no ORDER BY at all.
    QTest::newRow("postgres: keys in a plain read by ctid")
        << postgres.keyQuery(pgRows, {"k"}, {}, "-") << "SELECT s.\"ctid\", \"k\" FROM \"s\" AS s";
    QTest::newRow("postgres: snapshot, no lock beyond what reading takes")
        << postgres.beginSnapshot("s").join(u';') << "BEGIN;SET TRANSACTION ISOLATION LEVEL REPEATABLE READ";
    // Both exclusion rows below share this prefix. Because of ON COMMIT DROP the temporary table
    // is gone at commit, so the copy that reads it has to run in the same transaction.
    const QString setAside = "CREATE TEMPORARY TABLE pg_temp.verallion_excluded (id tid) ON COMMIT DROP;";
    // A row identity packs the block into the bits above 16 and the offset into the low 16. (7 <<
    // 16) | 3 stands for block 7, offset 3, and 1 for block 0, offset 1. The native dialect
    // streams these values with COPY FROM STDIN.
    QTest::newRow("postgres: rows set aside in bulk")
        << postgres.exclusionStatements(pgRows, {(7 << 16) | 3, 1}).join(u';')
        << setAside + "COPY pg_temp.verallion_excluded (id) FROM STDIN";
    // Through ODBC the same identities are written as literal tids: (7 << 16) | 3 becomes '(7,3)'
    // and 1 becomes '(0,1)'.
    QTest::newRow("postgres through ODBC: rows set aside row by row")
        << PostgresOdbcDialect().exclusionStatements(pgRows, {(7 << 16) | 3, 1}).join(u';')
        << setAside + "INSERT INTO pg_temp.verallion_excluded (id) VALUES ('(7,3)'), ('(0,1)')";
    // ORDER BY ctid makes the copy take the rows in the table's physical order.
    QTest::newRow("postgres: copy without the rows set aside")
        << postgres.copyExcluding("n", pgRows, false)
        << "CREATE TABLE \"n\" AS SELECT s.* FROM \"s\" AS s WHERE NOT EXISTS (SELECT 1 FROM "
           "pg_temp.verallion_excluded AS x WHERE x.id = s.\"ctid\") ORDER BY s.\"ctid\"";
    // Each key column is grouped in its type's form: the VARCHAR2 as it is, the TIMESTAMP through
    // TO_CHAR with every fractional digit, and the CHAR through RTRIM. MIN(ROWID) keeps the first
    // row of each group.
    QTest::newRow("oracle: server plan, the first row of each group by ROWID, keys as the key query reads them")
        << oracle
               .copyFirstOfEachGroup("T2", oracle.tableRows("T", {}),
                                     oracle.groupingKey({"A", "B", "C"}, {{"A", {"VARCHAR2", ValueFamily::Text}},
                                                                          {"B", {"TIMESTAMP(9)", ValueFamily::Other}},
                                                                          {"C", {"CHAR", ValueFamily::Text}}}))
               .join(u';')
        << "CREATE TABLE \"T2\" AS SELECT s.* FROM \"T\" s WHERE s.ROWID IN (SELECT MIN(s.ROWID) FROM \"T\" s GROUP BY "
           "\"A\", TO_CHAR(\"B\", 'YYYY-MM-DD HH24:MI:SSXFF'), RTRIM(\"C\"))";
    // The key expression is passed ready-made, with no keep order, T3 as the table of removed
    // rows, and true. With true, HAVING COUNT(*) = 1 keeps only groups without repeats, and T3
    // receives exactly the complement through NOT IN.
    QTest::newRow("oracle: server plan keeping none, a schema's table, the removed rows")
        << oracle.copyFirstOfEachGroup("T2", oracle.tableRows(TableName("SALES", "T"), {}), "\"A\"", {}, "T3", true)
               .join(u';')
        << "CREATE TABLE \"T2\" AS SELECT s.* FROM \"SALES\".\"T\" s WHERE s.ROWID IN (SELECT MIN(s.ROWID) FROM "
           "\"SALES\".\"T\" s GROUP BY \"A\" HAVING COUNT(*) = 1);CREATE TABLE \"T3\" AS SELECT s.* FROM "
           "\"SALES\".\"T\" s "
           "WHERE s.ROWID NOT IN (SELECT MIN(s.ROWID) FROM \"SALES\".\"T\" s GROUP BY \"A\" HAVING COUNT(*) = 1)";
    // Only the text after " END " is compared. For a table with an owner the query reads
    // ALL_TAB_COLUMNS filtered by OWNER, where the row without an owner reads USER_TAB_COLUMNS.
    QTest::newRow("oracle: the columns of another owner's table")
        << oracle.tableColumns(TableName("SALES", "T")).section(QStringLiteral(" END "), 1)
        << "FROM ALL_TAB_COLUMNS WHERE OWNER = 'SALES' AND TABLE_NAME = 'T' ORDER BY COLUMN_ID";
    // SQLite's key maps a null to '', casts integers to text and passes reals through the number
    // function, so each number groups by one text form. BINARY collation makes the comparison
    // exact.
    QTest::newRow("sqlite: server plan, numbers in their one text form")
        << sqlite.copyFirstOfEachGroup("n", sqliteRows, sqlite.groupingKey({"a"}, {})).join(u';')
        << "CREATE TABLE \"main\".\"n\" AS SELECT s.* FROM \"main\".\"s\" AS s WHERE s.\"rowid\" IN (SELECT "
           "MIN(s.\"rowid\") FROM \"main\".\"s\" AS s GROUP BY CASE typeof(\"a\") WHEN 'null' THEN '' WHEN 'integer' "
           "THEN CAST(\"a\" AS TEXT) "
           "WHEN 'real' THEN "
           "verallion_number(\"a\") ELSE \"a\" END COLLATE BINARY ORDER BY 1)";
    // A key given as a plain string, here K, goes into the GROUP BY verbatim.
    QTest::newRow("sqlite: server plan over a numbered read")
        << sqlite.copyFirstOfEachGroup("n", sqlite.numberedRows("s", "N", {"id", "k"}), "K").join(u';')
        << "CREATE TABLE \"main\".\"n\" AS SELECT \"id\", \"k\" FROM (SELECT ROW_NUMBER() OVER () AS \"N\", * FROM "
           "\"main\".\"s\") AS s WHERE \"N\" IN (SELECT MIN(\"N\") FROM (SELECT ROW_NUMBER() OVER () AS \"N\", * FROM "
           "\"main\".\"s\") AS s GROUP BY K ORDER BY 1)";
    // The statement first resets max_parallel_workers_per_gather for the transaction. DISTINCT ON
    // with s."ctid" last in the ORDER BY keeps the lowest ctid of each group. Text-family and
    // other columns are coalesced to '' and collated "C", while numbers and bytes are grouped as
    // they are.
    QTest::newRow("postgres: server plan, keys by type, the table's order")
        << postgres
               .copyFirstOfEachGroup("n", pgRows,
                                     postgres.groupingKey({"t", "v", "n", "f", "b", "d"},
                                                          {{"t", {"text", ValueFamily::Text}},
                                                           {"v", {"character varying(10)", ValueFamily::Text}},
                                                           {"n", {"numeric(10,2)", ValueFamily::Number}},
                                                           {"f", {"double precision", ValueFamily::Number}},
                                                           {"b", {"bytea", ValueFamily::Bytes}},
                                                           {"d", {"timestamp without time zone", ValueFamily::Other}}}))
               .join(u';')
        << "SET LOCAL max_parallel_workers_per_gather TO DEFAULT;"
           "CREATE TABLE \"n\" AS SELECT s.* FROM \"s\" AS s WHERE s.\"ctid\" = ANY (ARRAY(SELECT DISTINCT ON ("
           "COALESCE(\"t\", '') COLLATE \"C\", COALESCE(\"v\", '') COLLATE \"C\", \"n\", \"f\", \"b\", "
           "COALESCE(CAST(\"d\" AS text), '') COLLATE \"C\") s.\"ctid\" FROM \"s\" AS s ORDER BY "
           "COALESCE(\"t\", '') COLLATE \"C\", COALESCE(\"v\", '') COLLATE \"C\", \"n\", \"f\", \"b\", "
           "COALESCE(CAST(\"d\" AS text), '') COLLATE \"C\", s.\"ctid\")) ORDER BY s.\"ctid\"";
    // The fourth column names each column's value family; the third is always rendered as 0.
    QTest::newRow("oracle: column types and their families")
        << oracle.tableColumns("T")
        << "SELECT COLUMN_NAME, DATA_TYPE, 0, CASE WHEN DATA_TYPE IN ('CHAR', 'NCHAR', 'VARCHAR2', 'NVARCHAR2', "
           "'CLOB', 'NCLOB', 'LONG') THEN 'text' WHEN DATA_TYPE IN ('NUMBER', 'FLOAT', 'BINARY_FLOAT', "
           "'BINARY_DOUBLE') THEN 'number' WHEN DATA_TYPE IN ('RAW', 'LONG RAW', 'BLOB') THEN 'bytes' ELSE 'other' "
           "END FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'T' ORDER BY COLUMN_ID";
    // Both kinds of timestamp are read through TO_CHAR with every fractional digit, and the one
    // with a time zone adds TZR. DATE is read as it is.
    QTest::newRow("oracle: timestamps keyed with every fractional digit")
        << oracle.keyQuery(oracle.rowsNumberedBy("T2", col), {"AT", "ZONED", "LOCAL", "D"},
                           {{"AT", {"TIMESTAMP(9)", ValueFamily::Other}},
                            {"ZONED", {"TIMESTAMP(6) WITH TIME ZONE", ValueFamily::Other}},
                            {"LOCAL", {"TIMESTAMP(6) WITH LOCAL TIME ZONE", ValueFamily::Other}},
                            {"D", {"DATE", ValueFamily::Other}}})
        << "SELECT " + qcol +
               ", TO_CHAR(\"AT\", 'YYYY-MM-DD HH24:MI:SSXFF'), TO_CHAR(\"ZONED\", 'YYYY-MM-DD HH24:MI:SSXFF TZR'), "
               "TO_CHAR(\"LOCAL\", 'YYYY-MM-DD HH24:MI:SSXFF'), \"D\" FROM \"T2\" ORDER BY " +
               qcol;
    // SQLite drops the index by its bare name.
    QTest::newRow("sqlite: index drop") << sqlite.dropNumberIndex(idx) << "DROP INDEX " + idx;

    // The options' statements on Oracle, where no server checks them.
    const RowSource oracleRows = oracle.tableRows("T", {});
    // Ranks each group by "D" descending with nulls last, then by ROWID descending, and selects
    // every row after the first. Asking for the last row by D therefore keeps the top-ranked one.
    const QString others = "SELECT id FROM (SELECT s.ROWID AS id, ROW_NUMBER() OVER (PARTITION BY \"A\" ORDER BY "
                           "\"D\" DESC NULLS LAST, s.ROWID DESC) AS n FROM \"T\" s) w WHERE n > 1";
    // The kept table takes the rows NOT IN the others, and T3 takes those IN them, so each row
    // lands in exactly one of the two.
    QTest::newRow("oracle: server plan, the last row by a column, the others kept apart")
        << oracle.copyFirstOfEachGroup("T2", oracleRows, "\"A\"", oracle.keepOrder("s.ROWID", true, "D"), "T3")
               .join(u';')
        << "CREATE TABLE \"T2\" AS SELECT s.* FROM \"T\" s WHERE s.ROWID NOT IN (" + others +
               ");CREATE TABLE \"T3\" AS SELECT s.* FROM \"T\" s WHERE s.ROWID IN (" + others + ")";
    // With false the ranking is ascending with nulls first, and the number column breaks ties.
    QTest::newRow("oracle: keys ranked by a column, nulls first")
        << oracle.keyQuery(oracle.rowsNumberedBy("T2", col), {"A"}, {}, oracle.keepOrder(qcol, false, "D"))
        << "SELECT " + qcol + ", \"A\" FROM \"T2\" ORDER BY \"D\" ASC NULLS FIRST, " + qcol;
    // WHERE 1 = 0 copies only the structure. The removed rows then follow in order of their
    // numbers.
    QTest::newRow("oracle: removed rows taken from the numbered copy in order")
        << oracle.copyNoRows("T3", "T2") + ";" + oracle.insertNumberedRows("T3", "T2", col, {2, 5})
        << "CREATE TABLE \"T3\" AS SELECT * from \"T2\" WHERE 1 = 0;INSERT INTO \"T3\" SELECT * FROM \"T2\" WHERE " +
               qcol + " IN (2, 5) ORDER BY " + qcol;
    // A dry run numbers Oracle's plain read with ROWNUM, inside an aliased subselect.
    QTest::newRow("oracle: a dry run numbers a plain read")
        << oracle.keyQuery(oracle.numberedRows("T", "N", {"A"}), {"A"})
        << "SELECT \"N\", \"A\" FROM (SELECT ROWNUM AS \"N\", t.* FROM \"T\" t) s ORDER BY \"N\"";
    // Returns the number of groups with repeats and the rows in them. COALESCE turns the SUM into
    // 0 when there are no such groups, instead of null.
    QTest::newRow("oracle: a dry run counts the groups with repeats")
        << oracle.countGroupsWithRepeats(oracleRows, "\"A\"")
        << "SELECT COUNT(*), COALESCE(SUM(n), 0) FROM (SELECT COUNT(*) AS n FROM \"T\" s GROUP BY \"A\" HAVING "
           "COUNT(*) > 1) g";
    // For each row the query reads its group's first ROWID (G), its rank within the group (R) and
    // the group size (N). It keeps groups with more than one row, at most 21 rows of each, and
    // orders them by group and then rank.
    QTest::newRow("oracle: a dry run reads the first groups' rows")
        << oracle.rowsOfGroupsWithRepeats(oracleRows, "\"A\"", "s.ROWID", {"G", "R", "N"}, 21)
        << "SELECT * FROM (SELECT FIRST_VALUE(s.ROWID) OVER (PARTITION BY \"A\" ORDER BY s.ROWID) AS \"G\", "
           "ROW_NUMBER() OVER (PARTITION BY \"A\" ORDER BY s.ROWID) AS \"R\", COUNT(*) OVER (PARTITION BY \"A\") AS "
           "\"N\", s.* FROM \"T\" s) w WHERE \"N\" > 1 AND \"R\" <= 21 ORDER BY \"G\", \"R\"";
    // The characters trimmed from both ends: a space and the control characters 9 to 13.
    const QString blanks = "' ' || CHR(9) || CHR(10) || CHR(11) || CHR(12) || CHR(13)";
    // The text column is trimmed at both ends with these blanks, lowered by NLS_LOWER, then
    // translated through the extra folding; the number column stays as it is. Compared with the
    // CHAR row below, the first flag folds and the second trims.
    QTest::newRow("oracle: texts trimmed and folded, numbers as they are")
        << oracle.groupingKey({"A", "B"},
                              {{"A", {"VARCHAR2", ValueFamily::Text}}, {"B", {"NUMBER", ValueFamily::Number}}},
                              {true, true, false})
        << "TRANSLATE(NLS_LOWER(LTRIM(RTRIM(\"A\", " + blanks + "), " + blanks + ")), " +
               SqlDialect::quoteLiteral(SqlDialect::foldingBeyondLowerCase().first) + ", " +
               SqlDialect::quoteLiteral(SqlDialect::foldingBeyondLowerCase().second) + "), \"B\"";
    // Oracle needs DUAL to select a value without a table.
    QTest::newRow("oracle: a value without a table") << oracle.selectValue("'a'") << "SELECT 'a' FROM DUAL";

    QTest::newRow("postgres: sequence") << postgres.createSequence(seq)
                                        << "CREATE SEQUENCE " + seq + " START WITH 1 CACHE 1000";
    QTest::newRow("postgres: sequence drop") << postgres.dropSequence(seq) << "DROP SEQUENCE IF EXISTS " + seq;
    // Numbers the rows during the copy itself: nextval is cast to INT and named as the number
    // column.
    QTest::newRow("postgres: copy numbered while copying")
        << postgres.copyTableNumberedFrom("T 2", "T", col, seq)
        << "CREATE TABLE \"T 2\" AS SELECT s.*, CAST(nextval('" + seq + "') AS INT) AS " + qcol + " FROM \"T\" AS s";
    // Statistics are gathered for the number column alone.
    QTest::newRow("postgres: statistics")
        << postgres.analyzeNumberColumn("T 2", col) << "ANALYZE \"T 2\" (" + qcol + ")";
    // The key query ends in ORDER BY "N", and the count drops it, since ordering does not change a
    // count.
    QTest::newRow("postgres: count without the key query's closing order")
        << postgres.countRows(postgres.keyQuery(postgres.rowsNumberedBy("T 2", "N"), {"A", "B"}))
        << "SELECT COUNT(*) FROM (SELECT \"N\", \"A\", \"B\" FROM \"T 2\") AS q";
    // A doubled double quote inside the quoted identifier must still be read as part of one
    // trailing ORDER BY, so the whole clause is removed.
    QTest::newRow("postgres: count, a closing order on a name with a quote")
        << postgres.countRows("SELECT a FROM t ORDER BY \"we\"\"ird\"")
        << "SELECT COUNT(*) FROM (SELECT a FROM t) AS q";
    // Each key column read in its family's form and grouped as the client compares that form.
    const ColumnTypes pgTypes = {{"t", {"text", ValueFamily::Text}},     {"c", {"character(3)", ValueFamily::Text}},
                                 {"ci", {"citext", ValueFamily::Text}},  {"x", {"xml", ValueFamily::Other}},
                                 {"a", {"amount", ValueFamily::Number}}, {"b", {"bytea", ValueFamily::Bytes}}};
    // One column for each of the type cases in pgTypes.
    const QStringList pgColumns = {"t", "c", "ci", "x", "a", "b"};
    // The text column is read as it is. character, citext and xml are read as text, which for
    // character(3) drops the padding. Numbers and bytes are read as they are, and "-" leaves out
    // the order.
    QTest::newRow("postgres: keys as text without padding, other types as their text form")
        << postgres.keyQuery(pgRows, pgColumns, pgTypes, "-")
        << "SELECT s.\"ctid\", \"t\", CAST(\"c\" AS text), CAST(\"ci\" AS text), CAST(\"x\" AS text), \"a\", \"b\" "
           "FROM \"s\" AS s";
    // Every text-family and other-family column is coalesced to '' and collated "C". The number
    // and bytes columns keep their nulls and the server's comparison.
    QTest::newRow("postgres: grouped as read, null as the empty text of every text form")
        << postgres.groupingKey(pgColumns, pgTypes)
        << "COALESCE(\"t\", '') COLLATE \"C\", COALESCE(CAST(\"c\" AS text), '') COLLATE \"C\", "
           "COALESCE(CAST(\"ci\" AS text), '') COLLATE \"C\", COALESCE(CAST(\"x\" AS text), '') COLLATE \"C\", "
           "\"a\", \"b\"";
    // The code points the database folds otherwise are marked before the lower case and get the client's
    // folding after it; the escape character's own mark first in and last out.
    const auto& [beyondFrom, beyondTo] = SqlDialect::foldingBeyondLowerCase();
    // The pair of literals for the extra folding, reused in the expected text of the folding row.
    const QString beyond = SqlDialect::quoteLiteral(beyondFrom) + ", " + SqlDialect::quoteLiteral(beyondTo);
    const FoldingExceptions exceptions = {{U'İ', "İ"}, {U'I', "i"}};
    // CHAR and NCHAR are padded, so both the key query and the grouping key strip the padding with
    // RTRIM.
    QTest::newRow("oracle: CHAR read and grouped without padding")
        << oracle.keyQuery(oracle.rowsNumberedBy("T2", col), {"C", "N"},
                           {{"C", {"CHAR", ValueFamily::Text}}, {"N", {"NCHAR", ValueFamily::Text}}}) +
               ";" +
               oracle.groupingKey({"C", "N"}, {{"C", {"CHAR", ValueFamily::Text}}, {"N", {"NCHAR", ValueFamily::Text}}})
        << "SELECT " + qcol + ", RTRIM(\"C\"), RTRIM(\"N\") FROM \"T2\" ORDER BY " + qcol +
               ";RTRIM(\"C\"), RTRIM(\"N\")";
    QTest::newRow("oracle: texts folded, exceptions mapped around NLS_LOWER")
        << oracle.groupingKey({"C"}, {{"C", {"CHAR", ValueFamily::Text}}}, {true, false, false}, exceptions)
        << "REPLACE(REPLACE(REPLACE(TRANSLATE(NLS_LOWER(REPLACE(REPLACE(REPLACE(RTRIM(\"C\"), '~', '~000'), 'İ', "
           "'~001'), 'I', '~002')), " +
               beyond + "), '~001', 'İ'), '~002', 'i'), '~000', '~')";
    // A dry run reads a CHAR key with the same RTRIM as the key query, so it compares the same
    // texts.
    QTest::newRow("oracle: a dry run reads the keys in the key query's form")
        << oracle.keyQuery(oracle.numberedRows("T", "N", {"C"}), {"C"}, {{"C", {"CHAR", ValueFamily::Text}}})
        << "SELECT \"N\", RTRIM(\"C\") FROM (SELECT ROWNUM AS \"N\", t.* FROM \"T\" t) s ORDER BY \"N\"";

    // An ORDER BY that is not the query's last words, or is part of a sub-select or a text, stays.
    for (const char* query : {"SELECT * FROM (SELECT a FROM t ORDER BY \"a\") AS s",
                              "SELECT a FROM t WHERE b = ' ORDER BY \"a\"'", "SELECT a FROM t ORDER BY \"a\" DESC"})
        QTest::newRow(qPrintable(QStringLiteral("postgres: count keeps the order of %1").arg(query)))
            << postgres.countRows(query) << "SELECT COUNT(*) FROM (" + QString(query) + ") AS q";
}

void TestSqlDialect::statementTexts()
{
    // Each row's rendering has already happened in the data function; here the two texts are only
    // compared.
    QFETCH(QString, rendered);
    QFETCH(QString, expected);
    QCOMPARE(rendered, expected);
}

// What each engine can do decides the run's shape and how a grid reads.
void TestSqlDialect::capabilities()
{
    const SqlDialect& oracle = SqlDialect::forEngine(DbEngine::Oracle);
    const SqlDialect& sqlite = SqlDialect::forEngine(DbEngine::Sqlite);
    const SqlDialect& postgres = SqlDialect::forEngine(DbEngine::PostgreSql);
    // Oracle numbers rows with a sequence after copying; SQLite and PostgreSQL use each row's own
    // identity.
    QCOMPARE(oracle.rowNumbering(), RowNumbering::SequenceAfterCopy);
    QCOMPARE(sqlite.rowNumbering(), RowNumbering::RowIdentity);
    QCOMPARE(postgres.rowNumbering(), RowNumbering::RowIdentity);
    // In SQLite dropping the number column does not take its index with it, which is why SQLite
    // has the index drop statement tested above.
    QVERIFY(oracle.supports(Capability::DroppingColumnDropsIndex) &&
            postgres.supports(Capability::DroppingColumnDropsIndex));
    QVERIFY(!sqlite.supports(Capability::DroppingColumnDropsIndex));
    QVERIFY(sqlite.supports(Capability::OpenReadBlocksWriters) && !oracle.supports(Capability::OpenReadBlocksWriters) &&
            !postgres.supports(Capability::OpenReadBlocksWriters));
    // An Oracle delete takes at most 1000 numbers in one IN list.
    QCOMPARE(oracle.deleteBatchSize(), 1000); // ORA-01795
    // The order of this list counts: the comparison is against an ordered list.
    QCOMPARE(sqlite.rowIdentityNames(), (QStringList{"rowid", "_rowid_", "oid"}));
    // Lower case then these letters folded is case folding: final sigma, long s, Cherokee (which folds to
    // upper case), never an ASCII letter.
    const auto& [from, to] = SqlDialect::foldingBeyondLowerCase();
    for (const auto& [letter, folded] : {std::pair{u'ς', u'σ'}, {u'ſ', u's'}, {u'\uab70', u'\u13a0'}})
        QCOMPARE(to.at(from.indexOf(letter)), QChar(folded));
    // Equal sizes keep that positional mapping whole, and no ASCII letter may appear in it.
    QVERIFY(!from.contains(u'a') && !from.contains(u'A') && from.size() == to.size());
    // What the server plan cannot group exactly leaves the run to the client plan.
    QVERIFY(oracle.whyNotGroupedExactly("DOC", {"CLOB", ValueFamily::Text}).contains("DOC"));
    QVERIFY(oracle.whyNotGroupedExactly("NAME", {"CHAR", ValueFamily::Text}).isEmpty());
    // More code points than an expression maps are refused, not rendered.
    FoldingExceptions many;
    // Builds kMostFoldingExceptions + 1 entries, one past the limit, each a letter from a upward
    // mapped to itself.
    for (char32_t c = U'a'; many.size() <= SqlDialect::kMostFoldingExceptions; ++c)
        many.append({c, QString::fromUcs4(&c, 1)});
    VERIFY_FAILS_WITH(postgres.matchedText("\"k\"", {true, false, false}, many), "cannot");
    // A statement of a capability the engine lacks is refused, not rendered empty.
    VERIFY_FAILS_WITH(sqlite.createSequence(kTempSequenceName), "cannot");
    VERIFY_FAILS_WITH(oracle.pageOfRows("SELECT 1", 1, 0), "cannot");
}

void TestSqlDialect::namesWithADoubleQuoteAreRefused()
{
    // A literal doubles the apostrophe.
    QCOMPARE(SqlDialect::quoteLiteral("Emp's"), QString("'Emp''s'"));
    // Each engine's own dialect and, where it has one, the one it has through ODBC.
    for (const auto& [engine, throughOdbc] : {std::pair{DbEngine::Oracle, false},
                                              {DbEngine::Sqlite, false},
                                              {DbEngine::PostgreSql, false},
                                              {DbEngine::Sqlite, true},
                                              {DbEngine::PostgreSql, true}}) {
        const SqlDialect& dialect = SqlDialect::forEngine(engine, throughOdbc);
        // An identifier keeps an apostrophe as it is inside the double quotes.
        QCOMPARE(dialect.quoteIdentifier("Emp's table"), QString("\"Emp's table\""));
        // The refusal's message quotes the offending name.
        VERIFY_FAILS_WITH(dialect.quoteIdentifier("bad\"name"), "bad\"name");
        VERIFY_FAILS_WITH(dialect.preview("a\"b"), "double quote");
        VERIFY_FAILS_WITH(dialect.columnList("a\"b"), "double quote");
        VERIFY_FAILS_WITH(dialect.copyTable("n", "a\"b"), "double quote");
        // Names of key columns are checked as well as table names.
        VERIFY_FAILS_WITH(dialect.keyQuery(dialect.rowsNumberedBy("t", "n"), {"a\"b"}), "double quote");
    }
}

// The tests create no widgets, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestSqlDialect)
#include "tst_sqldialect.moc"
