#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include "db/dbresultset.h"
#include "db/dbroutines.h"
#include "engine/dedupcopy.h"
#include "engine/runoutcome.h"
#include "reference.h"
#include "testsupport.h"

// The MariaDB tests run against the private server that scripts/test.sh starts, plainly and in MariaDB's
// Oracle mode, where the run sends Oracle's own statements. By hand, without a server, they are skipped;
// under CI they must not be.
namespace {

DbSession openServer(bool oracleMode = false)
{
    DbSession session;
    session.Open(BuildConnectionString(MySqlTestSettings(oracleMode)));
    return session;
}

// The objects of the test database: tables and sequences.
const QString kObjects = QStringLiteral(
    "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME");

// The ways a run goes on this server: the plain engine with either plan, and the Oracle mode, which numbers a
// copy from a sequence and deletes its repeats. Without ROWID it has no server plan: asked for one, it runs
// the client plan, with the same answer.
struct Way
{
    const char* name;
    bool oracleMode;
    RunPlan plan;
};
const Way kWays[] = {{"plain, client plan", false, RunPlan::Client},
                     {"plain, server plan", false, RunPlan::Server},
                     {"Oracle mode", true, RunPlan::Automatic},
                     {"Oracle mode, the server plan asked for", true, RunPlan::Server}};

TrappedRun runOn(const Way& way, const QString& table, const QStringList& columns, const QString& newName,
                 const DedupOptions& options = {})
{
    DedupRequest request{MySqlTestSettings(way.oracleMode), table, columns, newName, true};
    request.plan = way.plan;
    request.options = options;
    TrappedRun run = RunDedup(request);
    for (qsizetype i = 0; i < run.lines.size(); ++i)
        qWarning("%s, line %d: %s", way.name, run.lines[i], qPrintable(run.descriptions[i]));
    run.result.rows.Close();
    return run;
}

// The statements that the Oracle dialect pins for a run that copies table to newName and deletes the
// repeats in the batches given (highest position first); the sequence of an earlier run is dropped, if any.
QStringList oracleRunTexts(const QString& table, const QString& newName, const QStringList& columns,
                           const QList<QList<qint64>>& batches)
{
    const QString q = u'"' + newName + u'"';
    const QString col = u'"' + kTempColumnName + u'"';
    QStringList quoted;
    for (const QString& column : columns)
        quoted << u'"' + column + u'"';
    QStringList texts{"CREATE TABLE " + q + " AS SELECT * from \"" + table + "\"",
                      "DROP SEQUENCE " + kTempSequenceName,
                      "CREATE SEQUENCE " + kTempSequenceName + " START WITH 1",
                      "ALTER TABLE " + q + " ADD " + col + " INT",
                      "UPDATE " + q + " SET " + col + " = " + kTempSequenceName + ".NEXTVAL",
                      "CREATE INDEX " + kTempIndexName + " ON " + q + " (" + col + ")",
                      "SELECT " + col + ", " + quoted.join(QStringLiteral(", ")) + " FROM " + q + " ORDER BY " + col};
    for (const QList<qint64>& batch : batches) {
        QStringList positions;
        for (const qint64 position : batch)
            positions << QString::number(position);
        texts << "DELETE FROM " + q + " WHERE " + col + " IN (" + positions.join(QStringLiteral(", ")) + ")";
    }
    texts << "ALTER TABLE " + q + " DROP COLUMN " + col << "SELECT * FROM " + q;
    return texts;
}

// The statements of the log that write or read the run's tables, as sent (the catalogue's questions and the
// session's settings left out).
QStringList runStatements(const QStringList& log)
{
    static const QRegularExpression ours(
        QStringLiteral("^(DROP|CREATE|ALTER|UPDATE|DELETE|SELECT \"TEMP_|SELECT \\* FROM \"[^(]*$)"));
    QStringList statements;
    for (const QString& line : log) {
        if (ours.match(line).hasMatch() && !line.startsWith(QLatin1String("DROP TABLE")))
            statements << line;
    }
    return statements;
}

// The server's way for the tests of the kept definition: from the catalogue, the columns, the indexes, the
// CHECK constraints, the foreign keys and the table's options and counter.
DefinitionProbe serverProbe()
{
    const auto execute = [](const QString& statement) {
        try {
            DbSession session = openServer();
            session.Execute(statement);
        } catch (const DbError& error) {
            return error.description() + u' ';
        }
        return QString();
    };
    const auto query = [](const QString& statement) {
        DbSession session = openServer();
        return SessionRows(session, statement);
    };
    const auto definition = [](const QString& table) {
        DbSession session = openServer();
        const QString where = " WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '" + table + "'";
        QStringList lines =
            SessionRows(session, "SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, COLLATION_NAME, EXTRA, "
                                 "GENERATION_EXPRESSION FROM information_schema.COLUMNS" +
                                     where + " ORDER BY ORDINAL_POSITION");
        lines += SessionRows(session, "SELECT INDEX_NAME, NON_UNIQUE, COLUMN_NAME, COLLATION FROM "
                                      "information_schema.STATISTICS" +
                                          where + " ORDER BY INDEX_NAME, SEQ_IN_INDEX");
        lines += SessionRows(session, "SELECT CONSTRAINT_NAME, CHECK_CLAUSE FROM information_schema.CHECK_CONSTRAINTS "
                                      "WHERE CONSTRAINT_SCHEMA = DATABASE() AND TABLE_NAME = '" +
                                          table + "' ORDER BY 1");
        lines += SessionRows(session, "SELECT k.CONSTRAINT_NAME, k.COLUMN_NAME, k.REFERENCED_TABLE_NAME, "
                                      "k.REFERENCED_COLUMN_NAME, r.UPDATE_RULE, r.DELETE_RULE FROM "
                                      "information_schema.KEY_COLUMN_USAGE AS k JOIN "
                                      "information_schema.REFERENTIAL_CONSTRAINTS AS r ON r.CONSTRAINT_NAME = "
                                      "k.CONSTRAINT_NAME AND r.CONSTRAINT_SCHEMA = k.CONSTRAINT_SCHEMA WHERE "
                                      "k.TABLE_SCHEMA = DATABASE() AND k.TABLE_NAME = '" +
                                          table + "' ORDER BY 1, k.ORDINAL_POSITION");
        lines += SessionRows(session,
                             "SELECT ENGINE, TABLE_COLLATION, AUTO_INCREMENT FROM information_schema.TABLES" + where);
        lines.replaceInStrings(table, QStringLiteral("items"));
        return lines;
    };
    return {MySqlTestSettings(false), execute, query, definition};
}

} // namespace

#define REQUIRE_SERVER() REQUIRE_MYSQL_SERVER()

class TestMySql : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void listsFollowTheCatalogueInBothModes();
    void wholeRuns_data();
    void wholeRuns();
    void oracleModeSendsOraclesStatementsAndLeavesTheSequence();
    void optionsAgreeWithTheReference_data();
    void optionsAgreeWithTheReference();
    void agreesWithTheEqualityRule();
    void dryRunListsTheStatementsTheRunSends_data();
    void dryRunListsTheStatementsTheRunSends();
    void lockOfAnotherSessionIsShownAndCancelEndsTheWait();
    void keepsTheDefinitionOrCleansInPlace_data();
    void keepsTheDefinitionOrCleansInPlace();
    void inPlaceIsRefusedWhereADeleteReachesFurther_data();
    void inPlaceIsRefusedWhereADeleteReachesFurther();
    void failureInTheTransactionLeavesNothing_data();
    void failureInTheTransactionLeavesNothing();
};

// Every test starts from an empty database.
void TestMySql::init()
{
    if (!MySqlTestServerConfigured())
        return;
    DbSession session = openServer();
    session.Execute("SET SESSION FOREIGN_KEY_CHECKS = 0"); // tables go in name order
    for (const QString& name : SessionColumn(session, kObjects)) {
        const QStringList type =
            SessionColumn(session, "SELECT TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                                   "AND TABLE_NAME = " +
                                       SqlDialect::quoteLiteral(name));
        const QString drop = type == QStringList{"SEQUENCE"} ? "DROP SEQUENCE "
                             : type == QStringList{"VIEW"}   ? "DROP VIEW "
                                                             : "DROP TABLE ";
        session.Execute(drop + session.dialect().quoteIdentifier(name));
    }
}

void TestMySql::listsFollowTheCatalogueInBothModes()
{
    REQUIRE_SERVER();
    DbSession session = openServer();
    session.Execute("CREATE TABLE \"Zeta\" (\"b\" INT, \"A\" INT, \"hidden\" INT INVISIBLE)");
    session.Execute("CREATE TABLE \"it's\" (x INT)");
    session.Execute("CREATE SEQUENCE not_a_table");
    for (const bool oracleMode : {false, true}) {
        DbSession mode = openServer(oracleMode);
        QCOMPARE(SessionColumn(mode, mode.dialect().tableList()),
                 SessionColumn(session, session.dialect().tableList()));
        QCOMPARE(SessionColumn(mode, mode.dialect().tableList()).size(), 2);
        QCOMPARE(SessionColumn(mode, mode.dialect().columnList(mode.table("Zeta"))), (QStringList{"b", "A"}));
        QCOMPARE(SessionRows(mode, mode.dialect().preview(mode.table("it's"))), QStringList{});
    }
}

void TestMySql::wholeRuns_data()
{
    AddWholeRunRows(DbEngine::MySql);
}

void TestMySql::wholeRuns()
{
    REQUIRE_SERVER();
    QFETCH(QStringList, setup);
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, expected);
    DbSession session = openServer();
    for (const QString& statement : setup)
        session.Execute(statement);
    const QString source = session.dialect().quoteTable(session.table(table));
    const QStringList before = SessionRows(session, "SELECT * FROM " + source);
    for (const Way& way : kWays) {
        // Oracle's copy is a plain read, which follows a covering index where there is one.
        if (way.oracleMode && QByteArray(QTest::currentDataTag()).contains("covering index"))
            continue;
        const QString newName = table + "2";
        const TrappedRun run = runOn(way, table, columns, newName);
        QCOMPARE(run.lines, QList<int>{});
        QVERIFY2(run.result.completed, way.name);
        QCOMPARE(run.result.plan, way.oracleMode ? RunPlan::Client : way.plan);
        QCOMPARE(run.result.duplicatesRemoved, qint64(before.size() - expected.size()));
        QCOMPARE(run.result.rowsInNewTable, qint64(expected.size()));
        const QString copy = session.dialect().quoteTable(session.table(newName));
        QCOMPARE(SessionRows(session, "SELECT * FROM " + copy), expected);
        QCOMPARE(SessionRows(session, "SELECT * FROM " + source), before);
    }
}

// Three batches of deletions, the statements exactly as Oracle's, and a second run that finds the sequence
// the first left behind.
void TestMySql::oracleModeSendsOraclesStatementsAndLeavesTheSequence()
{
    REQUIRE_SERVER();
    DbSession session = openServer(true);
    session.Execute("CREATE TABLE \"CUSTOMERS\" (\"ID\" INT, \"NAME\" VARCHAR(20), \"CITY\" VARCHAR(20))");
    // Each name's rows hold one city, where odd names hold null and '' in turn: one value, as on Oracle. Rows
    // 151..2400 repeat rows 1..150.
    QStringList values;
    for (int id = 1; id <= 2400; ++id)
        values << QStringLiteral("(%1, 'n%2', %3)")
                      .arg(id)
                      .arg(id % 150)
                      .arg(id % 2 == 0    ? QStringLiteral("'Oslo'")
                           : id / 150 % 2 ? QStringLiteral("''")
                                          : QStringLiteral("NULL"));
    session.Execute("INSERT INTO \"CUSTOMERS\" VALUES " + values.join(u','));
    const QStringList before = SessionRows(session, "SELECT * FROM \"CUSTOMERS\"");
    QList<qint64> repeats;
    for (qint64 position = 2400; position > 150; --position)
        repeats << position;

    const Way oracle = kWays[2];
    for (int round = 1; round <= 2; ++round) {
        SqlLog log;
        const TrappedRun run = runOn(oracle, "CUSTOMERS", {"NAME", "CITY"}, "CUSTOMERS2");
        QCOMPARE(run.lines, QList<int>{});
        QVERIFY(run.result.completed);
        // The first run finds no sequence to drop, as Oracle's run expects; the second drops the first's.
        const qsizetype drop = log.lines.indexOf("DROP SEQUENCE " + kTempSequenceName);
        QVERIFY(drop > 0 && drop + 1 < log.lines.size());
        QCOMPARE(log.lines[drop + 1].contains("failed"), round == 1);
        QCOMPARE(run.result.duplicatesRemoved, qint64(2250));
        QCOMPARE(runStatements(log.lines),
                 oracleRunTexts("CUSTOMERS", "CUSTOMERS2", {"NAME", "CITY"}, DeletionBatches(repeats, 1000)));
        QCOMPARE(SessionColumn(session, "SELECT COUNT(*) FROM \"CUSTOMERS2\""), QStringList{"150"});
        QCOMPARE(SessionRows(session, "SELECT * FROM \"CUSTOMERS\""), before);
        QCOMPARE(SessionColumn(session, kObjects), (QStringList{"CUSTOMERS", "CUSTOMERS2", kTempSequenceName}));
    }
}

void TestMySql::optionsAgreeWithTheReference_data()
{
    AddOptionRows();
}

// Each way against the reference, with a table of the removed rows; the dry run first, which must leave no
// object behind. The columns' collation takes case and trailing blanks as equal; the rule does not. The table
// is keyed, so its rows are named by the key (the other tests' tables are numbered as read).
void TestMySql::optionsAgreeWithTheReference()
{
    REQUIRE_SERVER();
    const auto [options, reference] = FetchOptionRow(QStringLiteral("o"), 3);
    const QStringList pool = {"NULL",     "''",        "'a'",      "'A'",   "' a'",  "'a '",  "'\ta\n'",
                              "'Straße'", "'STRASSE'", "'STRAẞE'", "'ΣΑΣ'", "'σας'", "'σασ'", "'ſ'",
                              "'s'",      "'K'",       "'k'",      "'1'",   "'ä'"};
    DbSession session = openServer();
    const auto typedRows = [&](const QString& name) {
        return TypedSessionRows(session, "SELECT CAST(id AS CHAR), c1, c2, CAST(o AS CHAR) FROM " + name,
                                {"integer", "text", "text", "integer"});
    };
    QRandomGenerator random(20261209);
    for (int round = 0; round < 6; ++round) {
        init();
        session.Execute("CREATE TABLE src (id INT PRIMARY KEY, c1 TEXT, c2 VARCHAR(20), o INT)");
        for (int r = 0, rows = int(random.bounded(0, 40)); r < rows; ++r)
            session.Execute(QStringLiteral("INSERT INTO src VALUES (%1, %2, %3, %4)")
                                .arg(QString::number(r), pool.at(int(random.bounded(qsizetype(pool.size())))),
                                     pool.at(int(random.bounded(qsizetype(pool.size())))),
                                     QStringList{"NULL", "1", "2"}.at(int(random.bounded(3)))));
        const QList<TypedRow> source = typedRows("src");
        const ReferenceOutcome expected = ReferenceRun(source, {1, 2}, reference);
        for (const Way& way : kWays) {
            session.Execute("DROP TABLE IF EXISTS dedup, removed");
            const QStringList before = SessionColumn(session, kObjects);
            DedupRequest request{MySqlTestSettings(way.oracleMode), "src", {"c1", "c2"}, "dedup", false};
            request.plan = way.plan;
            request.options = options;
            request.options.dryRun = true;
            const TrappedRun preview = RunDedup(request);
            QVERIFY2(preview.result.completed, qPrintable(preview.descriptions.join(u'\n')));
            QCOMPARE(SessionColumn(session, kObjects), before);
            QCOMPARE(preview.result.duplicatesRemoved, qint64(expected.removed.size()));

            request.options.dryRun = false;
            request.options.removedTo = QStringLiteral("removed");
            TrappedRun run = RunDedup(request);
            QVERIFY2(run.result.completed, qPrintable(QString(way.name) + run.descriptions.join(u'\n')));
            run.result.rows.Close();
            QVERIFY2(typedRows("dedup") == RowsAt(source, expected.kept),
                     qPrintable(QString(way.name) + ", kept rows"));
            QVERIFY2(typedRows("removed") == RowsAt(source, expected.removed),
                     qPrintable(QString(way.name) + ", removed"));
            QVERIFY(typedRows("src") == source);
        }
    }
}

// Random tables of every kind of value, each way against the reference: numbers by value, texts and bytes
// by their bytes, dates by every digit.
void TestMySql::agreesWithTheEqualityRule()
{
    REQUIRE_SERVER();
    struct Column
    {
        const char* name;
        const char* type;
        const char* kind;
        const char* read; // the exact content, as the reference takes it
        QStringList values;
    };
    const QList<Column> table = {
        {"i", "BIGINT", "integer", "CAST(i AS CHAR)", {"NULL", "0", "1", "-1", "10000000000000000"}},
        {"n", "DECIMAL(20,2)", "numeric", "CAST(n AS CHAR)", {"NULL", "1", "1.0", "1.00", "-0", "0", "0.10", "0.1"}},
        {"f",
         "DOUBLE",
         "real",
         "CAST(f AS CHAR)",
         {"NULL", "0", "-0e0", "1", "0.1", "0.30000000000000004", "0.3", "1e16"}},
        {"t", "VARCHAR(10)", "text", "t", {"NULL", "''", "'a'", "'A'", "'a '", "' a'", "'1'", "'1.0'", "'ä'"}},
        {"b", "VARBINARY(4)", "blob", "b", {"NULL", "''", "X'61'", "X'6100'", "X'41'"}},
        {"d",
         "DATETIME(6)",
         "other",
         "CAST(d AS CHAR)",
         {"NULL", "'2026-01-02 03:04:05.000001'", "'2026-01-02 03:04:05.000002'", "'2026-01-02 03:04:05'"}},
    };
    DbSession session = openServer();
    QStringList reads, definitions;
    for (const Column& column : table) {
        reads << column.read;
        definitions << QStringLiteral("%1 %2").arg(column.name, column.type);
    }
    QStringList kinds;
    for (const auto& column : table)
        kinds << column.kind;
    const auto typedRows = [&](const QString& name) {
        return TypedSessionRows(session, "SELECT " + reads.join(u',') + " FROM " + name, kinds);
    };
    QRandomGenerator random(20261208);
    for (int round = 0; round < 12; ++round) {
        init();
        session.Execute("CREATE TABLE src (" + definitions.join(u',') + ")");
        const int rows = int(random.bounded(0, 30));
        for (int r = 0; r < rows; ++r) {
            QStringList values;
            for (const Column& column : table)
                values << column.values.at(int(random.bounded(qsizetype(column.values.size()))));
            session.Execute(QStringLiteral("INSERT INTO src VALUES (%1)").arg(values.join(u',')));
        }
        QList<int> chosen{0, 1, 2, 3, 4, 5};
        std::shuffle(chosen.begin(), chosen.end(), random);
        chosen.resize(int(random.bounded(1, 7)));
        QStringList columns;
        for (const int c : chosen)
            columns << table[c].name;
        const QList<TypedRow> source = typedRows("src");
        QList<TypedRow> expected;
        for (const int kept : ReferenceSurvivors(source, chosen))
            expected << source[kept];
        for (const Way& way : kWays) {
            session.Execute("DROP TABLE IF EXISTS dedup");
            const TrappedRun run = runOn(way, "src", columns, "dedup");
            QVERIFY2(run.result.completed, way.name);
            QVERIFY2(typedRows("dedup") == expected, qPrintable(QString(way.name) + ", keys " + columns.join(u',')));
            QVERIFY(typedRows("src") == source);
        }
    }
}

void TestMySql::dryRunListsTheStatementsTheRunSends_data()
{
    AddDryRunRows();
    QTest::newRow("Oracle mode, every option") << false << int(DryRunOptions::Every);
    QTest::newRow("definition kept, client plan, every option") << false << int(DryRunOptions::Every);
    QTest::newRow("definition kept, server plan, every option") << true << int(DryRunOptions::Every);
    QTest::newRow("in place, client plan") << false << int(DryRunOptions::Plain);
    QTest::newRow("in place, server plan, every option") << true << int(DryRunOptions::Every);
}

void TestMySql::dryRunListsTheStatementsTheRunSends()
{
    REQUIRE_SERVER();
    QFETCH(bool, server);
    QFETCH(int, options);
    const QString tag = QTest::currentDataTag();
    const bool oracleMode = tag.startsWith("Oracle mode");
    const bool definition = tag.startsWith("definition kept");
    const bool inPlace = tag.startsWith("in place");
    DbSession session = openServer();
    // Kept definitions and the clean-up in place on a table keyed as a delete needs.
    session.Execute(definition || inPlace ? "CREATE TABLE src (id INT PRIMARY KEY, k VARCHAR(5), o INT)"
                                          : "CREATE TABLE src (id INT, k VARCHAR(5), o INT)");
    session.Execute("INSERT INTO src VALUES (1,'a',3),(2,'A ',1),(3,'b',2),(4,'a',NULL),(5,'c',1)");
    session.Execute("CREATE TABLE n (x TEXT)");
    DedupRequest request{MySqlTestSettings(oracleMode), "src", {"k"}, "n", true};
    request.plan = server ? RunPlan::Server : RunPlan::Client;
    request.options = OptionsForDryRun(options);
    request.options.keepDefinition = definition;
    request.options.inPlace = inPlace;
    if (inPlace)
        request.options.removedTo = QStringLiteral("gone");
    CompareDryRunWithTheRun(request);
}

// A table locked by another session: the run shows how long it waits, and Cancel ends the wait with KILL
// QUERY from a second connection, leaving nothing behind.
void TestMySql::lockOfAnotherSessionIsShownAndCancelEndsTheWait()
{
    REQUIRE_SERVER();
    DbSession holder = openServer();
    holder.Execute("CREATE TABLE src (id INT, k VARCHAR(5))");
    holder.Execute("INSERT INTO src VALUES (1,'a'),(2,'a')");
    holder.Execute("LOCK TABLES src WRITE");
    for (const bool oracleMode : {false, true}) {
        CancelWhileWaitingForALock({MySqlTestSettings(oracleMode), "src", {"k"}, "n", false}, 0, 10000);
        if (QTest::currentTestFailed())
            return;
    }
    holder.Execute("UNLOCK TABLES");
    QCOMPARE(SessionColumn(holder, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND "
                                   "COMMAND = 'Query' AND ID <> CONNECTION_ID()"),
             QStringList{"0"});
    QCOMPARE(SessionColumn(holder, kObjects), QStringList{"src"});
}

void TestMySql::keepsTheDefinitionOrCleansInPlace_data()
{
    AddDefinitionRows(DbEngine::MySql);
}

void TestMySql::keepsTheDefinitionOrCleansInPlace()
{
    REQUIRE_SERVER();
    CheckKeptDefinition(serverProbe());
}

void TestMySql::inPlaceIsRefusedWhereADeleteReachesFurther_data()
{
    AddInPlaceRefusalRows(DbEngine::MySql);
}

void TestMySql::inPlaceIsRefusedWhereADeleteReachesFurther()
{
    REQUIRE_SERVER();
    CheckInPlaceRefusal(serverProbe());
}

void TestMySql::failureInTheTransactionLeavesNothing_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("definition kept, with the removed rows") << false;
    QTest::newRow("cleaned in place") << true;
}

// The tables are made before the transaction here: a run that fails inside it removes them again (they are
// empty), leaves the chosen table as it was and says so.
void TestMySql::failureInTheTransactionLeavesNothing()
{
    REQUIRE_SERVER();
    QFETCH(bool, inPlace);
    DbSession session = openServer();
    session.Execute("CREATE TABLE cats (id INT PRIMARY KEY)");
    session.Execute("CREATE TABLE items (id INT PRIMARY KEY, cat INT, k VARCHAR(5), FOREIGN KEY (cat) REFERENCES cats "
                    "(id))");
    session.Execute("INSERT INTO cats VALUES (1)");
    // Rows whose reference was never checked: the copies' foreign key refuses them.
    session.Execute("SET SESSION FOREIGN_KEY_CHECKS = 0");
    session.Execute("INSERT INTO items VALUES (1, 1, 'a'), (2, 9, 'a'), (3, 9, 'b')");
    DedupRequest request{MySqlTestSettings(false), "items", {"k"}, "items2", false};
    request.options.keepDefinition = !inPlace;
    request.options.inPlace = inPlace;
    request.options.removedTo = QStringLiteral("gone");
    const TrappedRun run = RunDedup(request);
    QVERIFY(!run.result.completed && !run.result.refused && !run.descriptions.isEmpty());
    QCOMPARE(SessionColumn(session, kObjects), (QStringList{"cats", "items"}));
    QCOMPARE(SessionColumn(session, "SELECT id FROM items ORDER BY id"), (QStringList{"1", "2", "3"}));
    QCOMPARE(DescribeUnfinishedRun(request, run.result),
             inPlace ? QString("The table items was not changed, and nothing was made.")
                     : QString("The new table items2 was not made."));
}

QTEST_GUILESS_MAIN(TestMySql)

#include "tst_mysql.moc"
