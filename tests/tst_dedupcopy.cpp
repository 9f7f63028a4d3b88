/*
 * Tests deduplicated copies on SQLite files. A run reads a table's key columns, finds rows whose
 * keys repeat and copies the rest into a new table, on a client or a server plan. init() gives
 * each test its own file with a table named other. snapshot() records every object and row, so a
 * test can show that the run changed nothing but what it made. runOn and RunDedup return a
 * TrappedRun: lines and descriptions list the reported failures, and result tells whether the run
 * completed, was refused or cancelled, and what it made.
 */
#include <optional>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "core/canceltoken.h"
#include "core/errortrap.h"
#include "db/oracle/oracledialect.h"
#include "engine/dedupcopy.h"
#include "engine/runoutcome.h"
#include "reference.h"
#include "testsupport.h"

namespace {

// Runs a deduplication of one table in a SQLite file with no user or password; listed says the
// user agreed to replace an existing table named newName, and plan defaults to letting the run
// choose.
TrappedRun runOn(const QString& path, const QString& table, const QStringList& columns, const QString& newName,
                 bool listed, const DedupProgressFn& progress = {}, RunPlan plan = RunPlan::Automatic)
{
    DedupRequest request{{SqliteSid(path), {}, {}}, table, columns, newName, listed};
    request.plan = plan;
    return RunDedup(request, progress);
}

// The two explicit plans, each with a label used in new table names and in failure messages.
const std::pair<RunPlan, const char*> kPlans[] = {{RunPlan::Client, "client"}, {RunPlan::Server, "server"}};

// Every object of the file but those of one table, with every table's rows in stored order.
QStringList snapshot(const QString& path, const QString& except = {})
{
    QStringList state;
    // Each object comes as type|name|tbl_name|sql, ordered by name, so two snapshots compare line
    // by line.
    const QStringList objects =
        QuerySqliteFile(path, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"));
    for (const QString& object : objects) {
        const QStringList parts = object.split(u'|');
        // Skipping by tbl_name leaves out the excepted table's indexes and triggers as well as the
        // table itself.
        if (parts[2] == except)
            continue;
        state << object;
        // Each table's rows follow its definition, so a changed row and a changed schema both show
        // up.
        if (parts[0] == QLatin1String("table"))
            state << QuerySqliteFile(path, QStringLiteral("SELECT * FROM \"%1\"").arg(parts[1]));
    }
    return state;
}

QStringList columnsOf(const QString& path, const QString& table)
{
    return QuerySqliteFile(path, QStringLiteral("SELECT name FROM pragma_table_xinfo(%1) WHERE hidden <> 1")
                                     .arg(SqlDialect::quoteLiteral(table)));
}

// The file's way for the tests of the kept definition: the table's own statements, quotes left out.
DefinitionProbe sqliteProbe(const QString& path)
{
    // Each call opens a fresh connection named probe, runs one statement with foreign keys on, and
    // returns the driver's error text followed by a blank, or an empty string on success.
    const auto execute = [path](const QString& statement) {
        QString failure;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
            db.setDatabaseName(path);
            db.open();
            QSqlQuery query(db);
            // SQLite enforces foreign keys only on connections that switch them on, so a statement
            // that breaks one fails here.
            query.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
            if (!query.exec(statement))
                failure = query.lastError().text() + u' ';
        }
        // The removal comes after the block has destroyed db and query, so nothing still uses the
        // probe connection when Qt removes it.
        QSqlDatabase::removeDatabase(QStringLiteral("probe"));
        return failure;
    };
    // Returns the stored SQL of the table and of its indexes and triggers, without double quotes
    // and with the table's name replaced by items; sorted, the lists of two differently named
    // tables can be compared.
    const auto definition = [path](const QString& table) {
        QStringList lines = QuerySqliteFile(
            path, QStringLiteral("SELECT replace(replace(sql, '\"', ''), %1, 'items') FROM sqlite_master WHERE "
                                 "tbl_name = %1 AND sql IS NOT NULL")
                      .arg(SqlDialect::quoteLiteral(table)));
        lines.sort();
        return lines;
    };
    // The probe carries, in order, the file's connection settings, the statement runner, a query
    // reader and the definition reader.
    return {
        {SqliteSid(path), {}, {}}, execute, [path](const QString& q) { return QuerySqliteFile(path, q); }, definition};
}

} // namespace

class TestDedupCopy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void deletionsComeInListsOfAtMost1000();
    void refusesUnusableNames_data();
    void refusesUnusableNames();
    void wholeRuns_data();
    void wholeRuns();
    void replacesAListedTableAndRunsAgain();
    void comparesBlobsAndNumbersExactly();
    void noWriterGetsBetweenTheKeyReadAndTheCopy();
    void cancelInEachStageLeavesNothing_data();
    void cancelInEachStageLeavesNothing();
    void fileMovedDuringTheRunIsOneReport();
    void readOnlyDatabaseIsOneReport();
    void planChoiceAtTheBudgetsEdge_data();
    void planChoiceAtTheBudgetsEdge();
    void manyDuplicatesGoThroughASetNotAList();
    void limitsAreRefusedBeforeAnythingIsMade_data();
    void limitsAreRefusedBeforeAnythingIsMade();
    void dependentFailureStopsTheRun_data();
    void dependentFailureStopsTheRun();
    void agreesWithTheEqualityRule();
    void optionsAgreeWithTheReference_data();
    void optionsAgreeWithTheReference();
    void dryRunListsTheStatementsTheRunSends_data();
    void dryRunListsTheStatementsTheRunSends();
    void keepsTheDefinitionOrCleansInPlace_data();
    void keepsTheDefinitionOrCleansInPlace();
    void inPlaceIsRefusedWhereADeleteReachesFurther_data();
    void inPlaceIsRefusedWhereADeleteReachesFurther();
    void definitionIsRefusedInWordsWhereItIsNotRead_data();
    void definitionIsRefusedInWordsWhereItIsNotRead();

private:
    QTemporaryDir m_dir;
    QString m_db;
    int m_count = 0;
};

void TestDedupCopy::init()
{
    // ++m_count numbers the files, so each test function starts from a file of its own in the
    // shared directory.
    m_db = m_dir.filePath(QStringLiteral("run%1.db").arg(++m_count));
    // other is a table that no run may touch; every snapshot includes it.
    MakeSqliteFile(m_db, {"CREATE TABLE other (x TEXT)", "INSERT INTO other VALUES ('keep'), ('me')"});
}

void TestDedupCopy::deletionsComeInListsOfAtMost1000()
{
    QList<qint64> positions;
    // Positions 5000 down to 2 in steps of 2 make 2500 entries, and with at most 1000 a batch they
    // need three batches.
    for (qint64 p = 5000; p > 0; p -= 2)
        positions << p;
    const OracleDialect oracle;
    const QList<QList<qint64>> batches = DeletionBatches(positions, oracle.deleteBatchSize());
    QCOMPARE(batches.size(), 3);
    QList<qint64> joined;
    for (const QList<qint64>& batch : batches) {
        QVERIFY(batch.size() <= 1000);
        joined += batch;
        const QString statement = oracle.deleteRows(QStringLiteral("T2"), kTempColumnName, batch);
        // A statement lists one more position than it has commas, and its IN list opens with the
        // batch's first position.
        QCOMPARE(statement.count(u',') + 1, batch.size());
        QVERIFY(statement.contains(QStringLiteral(" IN (%1, ").arg(batch.first())));
    }
    QCOMPARE(joined, positions); // every position once, highest first
    QCOMPARE(batches.first().first(), 5000);
    // No positions give no batches, not one empty batch.
    QVERIFY(DeletionBatches({}, 1000).isEmpty());
}

void TestDedupCopy::refusesUnusableNames_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("removedTo");
    QTest::addColumn<QString>("orderBy");
    QTest::addColumn<QString>("why");
    // Each row gives the new table's name, the name for the removed rows, the ordering column, and
    // a part of the expected refusal.
    QTest::newRow("empty name") << ""
                                << ""
                                << ""
                                << "No name";
    QTest::newRow("the chosen table's own name") << "src"
                                                 << ""
                                                 << ""
                                                 << "chosen table";
    // SQLite takes either for the same table: a drop would hit the chosen one.
    QTest::newRow("the chosen table's name in other letter case") << "SRC"
                                                                  << ""
                                                                  << ""
                                                                  << "chosen table";
    QTest::newRow("name with a double quote") << "src\"2"
                                              << ""
                                              << ""
                                              << "double quote";
    // The name for the removed rows is held to the same rules as the new name, letter case
    // included.
    QTest::newRow("removed rows under the chosen table's name") << "n"
                                                                << "Src"
                                                                << ""
                                                                << "chosen table";
    QTest::newRow("removed rows under the new name") << "n"
                                                     << "N"
                                                     << ""
                                                     << "new table's name";
    QTest::newRow("removed rows under a name with a double quote") << "n"
                                                                   << "r\"1"
                                                                   << ""
                                                                   << "double quote";
    // The name of an existing table is refused while the run is not listed, and every run in this
    // test is unlisted.
    QTest::newRow("removed rows into a table not to be replaced") << "n"
                                                                  << "other"
                                                                  << ""
                                                                  << "already exists";
    QTest::newRow("a new table in the place of one not to be replaced") << "other"
                                                                        << ""
                                                                        << ""
                                                                        << "already exists";
    QTest::newRow("a key column the table does not have") << "n"
                                                          << ""
                                                          << ""
                                                          << "no column named gone";
    QTest::newRow("ranked by a column the table does not have") << "n"
                                                                << ""
                                                                << "nope"
                                                                << "no column named nope";
}

// Refused in words before anything is written: nothing is reported as a failure, nothing changes.
void TestDedupCopy::refusesUnusableNames()
{
    QFETCH(QString, newName);
    QFETCH(QString, removedTo);
    QFETCH(QString, orderBy);
    QFETCH(QString, why);
    MakeSqliteFile(m_db, {"CREATE TABLE src (k TEXT)", "INSERT INTO src VALUES ('a'), ('a')"});
    const QStringList before = snapshot(m_db);
    DedupRequest request{{SqliteSid(m_db), {}, {}}, "src", {"k"}, newName, false};
    // Only the row whose reason ends in gone swaps the key columns for one the table lacks.
    if (why.endsWith("gone"))
        request.columns = QStringList{"gone"};
    request.options.removedTo = removedTo;
    request.options.orderBy = orderBy;
    const TrappedRun run = RunDedup(request);
    // A refusal reports no failure lines, and DescribeUnfinishedRun gives back the refusal text
    // itself.
    QCOMPARE(run.lines, QList<int>{});
    QVERIFY(run.result.refused);
    QVERIFY2(run.result.refusal.contains(why), qPrintable(run.result.refusal));
    QCOMPARE(DescribeUnfinishedRun(request, run.result), run.result.refusal);
    QVERIFY(!run.result.completed);
    QVERIFY(!run.result.tableMade);
    // The file must be as it was before, object by object and row by row.
    QCOMPARE(snapshot(m_db), before);
}

void TestDedupCopy::wholeRuns_data()
{
    // The rows come from a table of whole-run cases shared by engines, here taken for SQLite.
    AddWholeRunRows(DbEngine::Sqlite);
}

void TestDedupCopy::wholeRuns()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, expected);
    MakeSqliteFile(m_db, setup);
    const QStringList before = snapshot(m_db);
    // Both plans run on the same source; each pass makes its own table and drops it at the end, so
    // the next pass starts from the same file.
    for (const auto& [plan, name] : kPlans) {
        // The table name, a blank and the plan label make the new name, so it contains a blank.
        const QString newName = table + u' ' + QLatin1String(name);
        TrappedRun run = runOn(m_db, table, columns, newName, false, {}, plan);
        QCOMPARE(run.lines, QList<int>{});
        QVERIFY(run.result.completed);
        QCOMPARE(run.result.plan, plan);
        QVERIFY(run.result.tableMade);
        // A completed run hands back an open result set over the new table, with as many fields as
        // the source has visible columns; it is closed before the file is read again.
        QVERIFY(run.result.rows.isOpen());
        QCOMPARE(run.result.rows.Fields().count(), columnsOf(m_db, table).size());
        QCOMPARE(run.result.rowsInNewTable, expected.size());
        // Removed duplicates are the rows read minus the rows kept.
        QCOMPARE(run.result.duplicatesRemoved, run.result.rowsRead - expected.size());
        run.result.rows.Close();

        QCOMPARE(QuerySqliteFile(m_db, QStringLiteral("SELECT * FROM \"%1\"").arg(newName)), expected);
        QCOMPARE(columnsOf(m_db, newName), columnsOf(m_db, table)); // no temporary column left
        // No object whose name starts with temp in any case is left, since SQLite's LIKE ignores
        // ASCII case.
        QVERIFY(QuerySqliteFile(m_db, "SELECT name FROM sqlite_master WHERE name LIKE 'TEMP%'").isEmpty());
        // Apart from the new table, the file is as it was.
        QCOMPARE(snapshot(m_db, newName), before);
        MakeSqliteFile(m_db, {QStringLiteral("DROP TABLE \"%1\"").arg(newName)});
    }
}

void TestDedupCopy::replacesAListedTableAndRunsAgain()
{
    MakeSqliteFile(m_db, {"CREATE TABLE src (k TEXT, n INTEGER)", "INSERT INTO src VALUES ('a',1),('b',2),('a',3)",
                          "CREATE TABLE src2 (old TEXT)", "INSERT INTO src2 VALUES ('old')"});
    // src2 exists with other content, and the snapshot leaves it out because the run replaces it.
    const QStringList before = snapshot(m_db, QStringLiteral("src2"));
    // The second round replaces the table the first round made, and must give the same rows again.
    for (int round = 0; round < 2; ++round) {
        TrappedRun run = runOn(m_db, QStringLiteral("src"), {QStringLiteral("k")}, QStringLiteral("src2"), true);
        QCOMPARE(run.lines, QList<int>{});
        QVERIFY(run.result.completed);
        run.result.rows.Close();
        // The first row of each key is kept: ('a',1) survives, and ('a',3) goes.
        QCOMPARE(QuerySqliteFile(m_db, "SELECT * FROM src2"), (QStringList{"a|1", "b|2"}));
        QCOMPARE(snapshot(m_db, QStringLiteral("src2")), before);
    }
    // A table the user agreed to replace that is gone by now: nothing to drop, the run goes on.
    TrappedRun gone = runOn(m_db, QStringLiteral("src"), {QStringLiteral("k")}, QStringLiteral("src3"), true);
    QCOMPARE(gone.lines, QList<int>{});
    QVERIFY(gone.result.completed);
    gone.result.rows.Close();
    QCOMPARE(QuerySqliteFile(m_db, "SELECT * FROM src3"), (QStringList{"a|1", "b|2"}));
}

void TestDedupCopy::comparesBlobsAndNumbersExactly()
{
    MakeSqliteFile(m_db, {"CREATE TABLE src (id INTEGER, a, b)",
                          "INSERT INTO src VALUES (1, X'FF', X''), (2, X'', X'FF'), (3, X'FF', NULL),"
                          " (4, 0.1 + 0.2, 1), (5, 0.3, '1'), (6, 0.30000000000000004, 1.0), (7, 0.3, 1)"});
    // Rows 1 to 3 differ because an empty blob, NULL and X'FF' are three values. Row 4's 0.1 + 0.2
    // is the double 0.30000000000000004, not 0.3, so rows 4 and 5 differ. Row 6 repeats row 4,
    // since 1.0 equals 1, and row 7 repeats row 5, since 1 equals '1'. Rows 6 and 7 therefore go.
    TrappedRun run =
        runOn(m_db, QStringLiteral("src"), {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("n"), false);
    QVERIFY(run.result.completed);
    run.result.rows.Close();
    // An empty blob is a blob, not null; reals apart by one unit in the last place stay apart, and 1, '1'
    // and 1.0 are one value.
    QCOMPARE(QuerySqliteFile(m_db, "SELECT id FROM n"), (QStringList{"1", "2", "3", "4", "5"}));
}

void TestDedupCopy::noWriterGetsBetweenTheKeyReadAndTheCopy()
{
    MakeSqliteFile(m_db, {"CREATE TABLE src (k TEXT)", "INSERT INTO src VALUES ('a'), ('b'), ('a')"});
    // Another program writes a repeat of 'b' after the keys are read, before the copy is made.
    QString intruder = QStringLiteral("(did not try)");
    const TrappedRun run =
        runOn(m_db, QStringLiteral("src"), {QStringLiteral("k")}, QStringLiteral("n"), false,
              [&](const DedupProgress& progress) {
                  if (progress.stage != DedupStage::Copying || intruder != "(did not try)")
                      return;
                  QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "intruder");
                  other.setDatabaseName(m_db);
                  // A 100 ms busy timeout makes the intruding insert give up quickly with a locked
                  // error instead of waiting for the run to finish.
                  other.setConnectOptions("QSQLITE_BUSY_TIMEOUT=100");
                  other.open();
                  QSqlQuery insert(other);
                  // intruder ends as wrote, or as the driver's error text.
                  intruder = insert.exec("INSERT INTO src VALUES ('b')") ? QString("wrote") : insert.lastError().text();
              });
    // The intruding connection is removed only after the callback's QSqlDatabase has gone out of
    // scope.
    QSqlDatabase::removeDatabase("intruder");
    // Kept out while the run holds the file, so the copy holds exactly the rows the keys were read from.
    QVERIFY2(intruder.contains("locked"), qPrintable(intruder));
    QVERIFY(run.result.completed);
    QCOMPARE(run.result.rowsRead - run.result.duplicatesRemoved, run.result.rowsInNewTable);
    // Only the original rows are copied: a once and b once.
    QCOMPARE(QuerySqliteFile(m_db, "SELECT k FROM n"), (QStringList{"a", "b"}));
}

void TestDedupCopy::cancelInEachStageLeavesNothing_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("made"); // Cancel came after the new table was finished: it stays, made
    // Each row names the stage whose first progress report cancels the run.
    QTest::newRow("reading the keys") << int(DedupStage::ReadingKeys) << false;
    QTest::newRow("searching") << int(DedupStage::Searching) << false;
    QTest::newRow("copying") << int(DedupStage::Copying) << false;
    QTest::newRow("too late: the table is finished") << int(DedupStage::Finishing) << true;
}

void TestDedupCopy::cancelInEachStageLeavesNothing()
{
    QFETCH(int, stage);
    QFETCH(bool, made);
    MakeSqliteFile(m_db, {"CREATE TABLE src (k TEXT)", "INSERT INTO src VALUES ('a'), ('b'), ('a')",
                          "CREATE TABLE old (x)", "INSERT INTO old VALUES ('kept')"});
    const QStringList before = snapshot(m_db);
    CancelToken token;
    // The user agreed to replace "old": cancelled, the run gives it back as it was.
    ErrorTrap trap("tag", [](const QString& description, const QString&, int) { QFAIL(qPrintable(description)); });
    const DedupRequest request{{SqliteSid(m_db), {}, {}}, "src", {"k"}, "old", true};
    // BuildDeduplicatedCopy is called directly so the trap and the token can be passed; the
    // callback cancels as soon as the stage under test is reported.
    const DedupResult result = BuildDeduplicatedCopy(
        request, trap,
        [&](const DedupProgress& progress) {
            if (int(progress.stage) == stage)
                token.cancel();
        },
        &token);
    QCOMPARE(trap.failures(), 0);
    // A cancel in Finishing comes too late: the run completes, and old already holds the
    // deduplicated rows.
    QCOMPARE(result.cancelled, !made);
    QCOMPARE(result.completed, made);
    QCOMPARE(result.tableMade, made);
    if (made) {
        QCOMPARE(QuerySqliteFile(m_db, "SELECT * FROM old"), (QStringList{"a", "b"}));
        return;
    }
    QCOMPARE(DescribeUnfinishedRun(request, result), QString("Cancelled: nothing was made."));
    // A cancel before Finishing gives back old, and everything else, as it was.
    QCOMPARE(snapshot(m_db), before);
}

void TestDedupCopy::fileMovedDuringTheRunIsOneReport()
{
    MakeSqliteFile(m_db, {"CREATE TABLE src (k TEXT)", "INSERT INTO src VALUES ('a'), ('b'), ('a')"});
    const TrappedRun run = runOn(m_db, "src", {"k"}, "n", false, [&](const DedupProgress& progress) {
        // The first Copying report renames the file away, and the exists check keeps later reports
        // from renaming again.
        if (progress.stage == DedupStage::Copying && QFile::exists(m_db))
            QFile::rename(m_db, m_db + ".moved");
    });
    // SQLite may fail at the copy or go on writing the moved file: one report either way, naming the cause.
    QCOMPARE(run.lines.size(), 1);
    QVERIFY2(run.descriptions.first().contains("moved or deleted"), qPrintable(run.descriptions.first()));
    QVERIFY(!run.result.completed);
}

void TestDedupCopy::readOnlyDatabaseIsOneReport()
{
    MakeSqliteFile(m_db, {"CREATE TABLE src (k TEXT)", "INSERT INTO src VALUES ('a'), ('b'), ('a')"});
    // Made unwritable even for root, who writes through permissions.
    const auto immutable = [&](bool on) { return QProcess::execute("chattr", {on ? "+i" : "-i", m_db}) == 0; };
    if (!immutable(true))
        QSKIP("chattr cannot make the file unwritable here.");
    const TrappedRun run = runOn(m_db, "src", {"k"}, "n", false);
    // The attribute is removed before any check, because a failed check returns at once and would
    // leave the file immutable.
    immutable(false);
    QCOMPARE(run.lines.size(), 1);
    QVERIFY2(run.descriptions.first().contains("is read-only"), qPrintable(run.descriptions.first()));
    QVERIFY(!run.result.tableMade);
}

void TestDedupCopy::planChoiceAtTheBudgetsEdge_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<bool>("possible");
    QTest::addColumn<int>("chosen");
    const int automatic = int(RunPlan::Automatic);
    const int client = int(RunPlan::Client);
    const int server = int(RunPlan::Server);
    // Three key columns: 48 bytes a row, so 1 MB holds 21,845 rows.
    QTest::newRow("keys that fit the budget") << automatic << qint64(21845) << true << client;
    QTest::newRow("one row more than fits") << automatic << qint64(21846) << true << server;
    // When the engine cannot run the server plan, Automatic takes the client plan however many
    // rows there are.
    QTest::newRow("too many, but the engine cannot") << automatic << qint64(1000000) << false << client;
    // A plan that is asked for explicitly is kept, whatever the row count.
    QTest::newRow("the client plan asked for") << client << qint64(1000000) << true << client;
    QTest::newRow("the server plan asked for") << server << qint64(10) << true << server;
}

void TestDedupCopy::planChoiceAtTheBudgetsEdge()
{
    QFETCH(int, asked);
    QFETCH(qint64, rows);
    QFETCH(bool, possible);
    QFETCH(int, chosen);
    QCOMPARE(EstimatedKeyBytes(rows, 3), rows * 48);
    // ChoosePlan is given the plan asked for, the row count, three key columns, the budget of 1
    // from the comment above, and whether the server plan is possible.
    QCOMPARE(int(ChoosePlan(RunPlan(asked), rows, 3, 1, possible)), chosen);
}

void TestDedupCopy::manyDuplicatesGoThroughASetNotAList()
{
    // 300,000 repeats of 100,000 keys: more rows left out than any statement could list.
    MakeSqliteFile(m_db, {"CREATE TABLE src (n INTEGER, k TEXT)",
                          "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 400000) "
                          "INSERT INTO src SELECT n, 'k' || (n % 100000) FROM c"});
    // The log gathers every statement the run sends, so the length of each one can be checked.
    SqlLog log;
    const TrappedRun run = runOn(m_db, "src", {"k"}, "n", false, {}, RunPlan::Client);
    QVERIFY(run.result.completed);
    // n runs from 1 to 400000 and k is n mod 100000, so each key appears four times and 300,000
    // rows go; the first row of each key has n from 1 to 100000.
    QCOMPARE(run.result.duplicatesRemoved, 300000);
    QCOMPARE(QuerySqliteFile(m_db, "SELECT count(*), min(n), max(n) FROM n"), QStringList{"100000|1|100000"});
    qsizetype longest = 0;
    for (const QString& line : std::as_const(log.lines))
        longest = std::max(longest, line.size());
    // No statement reaches 1000 characters, so the removed rows were never spelled out in a list.
    QVERIFY2(longest < 1000, qPrintable(QString::number(longest)));
}

void TestDedupCopy::limitsAreRefusedBeforeAnythingIsMade_data()
{
    QTest::addColumn<int>("width"); // columns of the chosen table, all of them chosen
    QTest::addColumn<QString>("says");
    QTest::newRow("no column chosen") << 0 << "No column was chosen";
    // Choosing all 2000 columns is refused, and the limit is named in the refusal.
    QTest::newRow("more columns than one query reads") << 2000 << "at most 2000 columns in one query";
}

void TestDedupCopy::limitsAreRefusedBeforeAnythingIsMade()
{
    QFETCH(int, width);
    QFETCH(QString, says);
    QStringList columns;
    // At least one column is declared even for width 0, since a table cannot be made without one.
    for (int i = 1; i <= std::max(width, 1); ++i)
        columns << QStringLiteral("c%1").arg(i);
    MakeSqliteFile(m_db, {QStringLiteral("CREATE TABLE wide (%1)").arg(columns.join(u',')),
                          QStringLiteral("INSERT INTO wide (c1) VALUES (1), (1)")});
    const QStringList before = snapshot(m_db);
    // For width 0 the run gets no key columns at all.
    const TrappedRun run = runOn(m_db, QStringLiteral("wide"), width ? columns : QStringList{}, "n", false);
    QCOMPARE(run.lines, QList<int>{});
    QVERIFY2(run.result.refusal.contains(says), qPrintable(run.result.refusal));
    QCOMPARE(snapshot(m_db), before);
}

void TestDedupCopy::dependentFailureStopsTheRun_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("failAt"); // a stage whose progress report throws, or -1
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("removedTo");
    // A missing file fails at connecting and must not be created; the other rows fail by a throw
    // from one stage's progress report, and each row gives the line value the single report must
    // carry.
    QTest::newRow("connection") << "missing.db" << QStringList{"k"} << "n" << false << -1 << 118 << "";
    QTest::newRow("reading the keys") << "" << QStringList{"k"} << "n" << false << int(DedupStage::ReadingKeys) << 124
                                      << "";
    QTest::newRow("the search") << "" << QStringList{"k"} << "n" << false << int(DedupStage::Searching) << 146 << "";
    QTest::newRow("the copy") << "" << QStringList{"k"} << "n" << false << int(DedupStage::Copying) << 154 << "";
    // The new table was made, then its transaction rolled back: it is not there, and the outcome says so.
    QTest::newRow("the table of the removed rows, after the new table")
        << "" << QStringList{"k"} << "n" << false << -1 << 154 << "a_view";
}

void TestDedupCopy::dependentFailureStopsTheRun()
{
    QFETCH(QString, file);
    QFETCH(QStringList, columns);
    QFETCH(QString, newName);
    QFETCH(bool, listed);
    QFETCH(int, failAt);
    QFETCH(int, line);
    QFETCH(QString, removedTo);
    MakeSqliteFile(m_db, {"CREATE TABLE src (k TEXT)", "INSERT INTO src VALUES ('a'),('b'),('a')",
                          "CREATE VIEW a_view AS SELECT 1"});
    const QString path = file.isEmpty() ? m_db : m_dir.filePath(file);
    const QStringList before = snapshot(m_db);
    DedupRequest request{{SqliteSid(path), {}, {}}, "src", columns, newName, listed};
    request.options.removedTo = removedTo;
    const TrappedRun run = RunDedup(request, [&](const DedupProgress& progress) {
        // ReadingKeys reports with rowsTotal 0 are let through; the throw comes with the first
        // report that has a total.
        if (int(progress.stage) == failAt && (progress.stage != DedupStage::ReadingKeys || progress.rowsTotal > 0))
            throw DbError(QStringLiteral("injected"));
    });
    // Exactly one failure is reported, carrying the row's line value.
    QCOMPARE(run.lines, QList<int>{line});
    QVERIFY(!run.result.completed);
    QVERIFY(!run.result.tableMade);
    // Whatever stage failed, the user is told that the new table was not made.
    QCOMPARE(DescribeUnfinishedRun(request, run.result), QString("The new table n was not made."));
    QVERIFY(!run.result.rows.isOpen());
    QCOMPARE(snapshot(m_db), before); // every table as it was, nothing new
    // The failed connection must not have created missing.db.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("missing.db"))));
}

void TestDedupCopy::agreesWithTheEqualityRule()
{
    // Random small tables of every kind of value SQLite stores, under every kind of column type, some with
    // a generated column, some hiding their row identity or having none; the reference keeps the first row
    // of each key by the equality rule written out on its own.
    const QStringList pool = {"NULL",
                              "''",
                              "'a'",
                              "'A'",
                              "'a '",
                              "' a'",
                              "'b'",
                              "X''",
                              "X'61'",
                              "CAST(X'636166E9' AS TEXT)",
                              "CAST(X'636166E8' AS TEXT)",
                              "0",
                              "1",
                              "-1",
                              "10000000000000000",
                              "0.0",
                              "-0.0",
                              "1.0",
                              "1e16",
                              "0.1",
                              "0.1 + 0.2",
                              "0.3",
                              "'1'",
                              "'1.0'",
                              "'0.1'",
                              "'10000000000000000'",
                              "2.5",
                              "'2.5'",
                              "9e999",
                              "'Infinity'"};
    const QStringList types = {"", "TEXT", "INTEGER", "REAL", "NUMERIC", "BLOB", "STRING"};
    // A fixed seed makes every round the same on each run, so a failing round can be rebuilt from
    // the setup it prints.
    QRandomGenerator random(20131107);
    const auto pick = [&](const QStringList& from) { return from.at(int(random.bounded(qsizetype(from.size())))); };
    for (int round = 0; round < 60; ++round) {
        const QString path = m_dir.filePath(QStringLiteral("random%1-%2.db").arg(m_count).arg(round));
        // Every third round names its columns rowid, _rowid_ and oid, so none of those names
        // reaches the table's hidden row identity.
        const QStringList names =
            round % 3 == 2 ? QStringList{"rowid", "_rowid_", "oid"} : QStringList{"c1", "c2", "c3"};
        // Every fifth round makes a WITHOUT ROWID table, which needs the primary key declared on
        // id.
        const bool withoutRowid = round % 5 == 4;
        QStringList declared{withoutRowid ? "id INTEGER PRIMARY KEY" : "id INTEGER"};
        for (const QString& name : names)
            declared << name + u' ' + pick(types);
        // Rounds 1, 5, 9 and so on add g, a generated copy of the second column.
        const bool generated = round % 4 == 1;
        if (generated)
            declared << QStringLiteral("g AS (%1)").arg(names[1]);
        QStringList setup{QStringLiteral("CREATE TABLE src (%1)%2")
                              .arg(declared.join(u','), withoutRowid ? QStringLiteral(" WITHOUT ROWID") : QString())};
        const int rows = int(random.bounded(0, 30));
        for (int r = 0; r < rows; ++r) {
            // Each id lies between 101 × r and 101 × r + 100, so the ids are distinct and rise
            // with r; for r = 1 it is 7919 mod 101 + 101 = 41 + 101 = 142.
            const QString id = QString::number(withoutRowid ? (r * 7919) % 101 + r * 101 : r);
            setup << QStringLiteral("INSERT INTO src (id, %1) VALUES (%2, %3, %4, %5)")
                         .arg(names.join(u','), id, pick(pool), pick(pool), pick(pool));
        }
        MakeSqliteFile(path, setup);
        // Numbers 1 to 3 are the named columns and 4 is g, offered only when the table has it; a
        // random non-empty subset, in random order, is chosen.
        QList<int> chosen{1, 2, 3, 4};
        if (!generated)
            chosen.removeLast();
        std::shuffle(chosen.begin(), chosen.end(), random);
        chosen.resize(int(random.bounded(1, qsizetype(chosen.size()) + 1)));
        QStringList columns;
        for (const int c : chosen)
            columns << (c == 4 ? QStringLiteral("g") : names[c - 1]);

        // TypedSqliteRows reads every row with the type of each value, and ReferenceSurvivors
        // gives the indexes of the rows that the equality rule keeps.
        const QList<TypedRow> source = TypedSqliteRows(path, "src");
        QList<TypedRow> expected;
        for (const int kept : ReferenceSurvivors(source, chosen))
            expected << source[kept];
        for (const auto& [plan, name] : kPlans) {
            const QString newName = QStringLiteral("dedup_") + QLatin1String(name);
            TrappedRun run = runOn(path, QStringLiteral("src"), columns, newName, false, {}, plan);
            // On failure the whole setup is printed so the round can be rebuilt by hand.
            QVERIFY2(run.result.completed, qPrintable(setup.join(u'\n')));
            run.result.rows.Close();
            QVERIFY2(
                TypedSqliteRows(path, newName) == expected,
                qPrintable(QStringLiteral("%1 plan\n%2\nkeys %3").arg(name, setup.join(u'\n'), columns.join(u','))));
            // The source table must be left as it was.
            QVERIFY(TypedSqliteRows(path, "src") == source);
        }
    }
}

void TestDedupCopy::optionsAgreeWithTheReference_data()
{
    AddOptionRows();
}

// Random tables with texts that only the options make equal, each run on both plans with a table of the
// removed rows, and as a dry run, against the reference: the two tables share the source's rows, and the
// dry run changes no byte of the file.
void TestDedupCopy::optionsAgreeWithTheReference()
{
    // FetchOptionRow gives the row's options for the run, and the same options in the form the
    // reference takes, with o as the ordering column.
    const auto [options, reference] = FetchOptionRow(QStringLiteral("o"), 4);
    // The pool mixes texts that differ only in letter case, surrounding blanks, special case forms
    // or raw bytes, so some are equal only under the options.
    const QStringList pool = {"NULL",
                              "''",
                              "'a'",
                              "'A'",
                              "' a'",
                              "'a '",
                              "char(9) || 'a' || char(10)",
                              "'Straße'",
                              "'STRASSE'",
                              "'STRAẞE'",
                              "'ΣΑΣ'",
                              "'σας'",
                              "'σασ'",
                              "'ſ'",
                              "'s'",
                              "'K'",
                              "'k'",
                              "CAST(X'434146C9' AS TEXT)",
                              "CAST(X'636166C9' AS TEXT)",
                              "1",
                              "'1'",
                              "' 1'",
                              "X'61'"};
    const QStringList types = {"", "TEXT", "BLOB"};
    QRandomGenerator random(20261208);
    const auto pick = [&](const QStringList& from) { return from.at(int(random.bounded(qsizetype(from.size())))); };
    for (int round = 0; round < 12; ++round) {
        const QString path = m_dir.filePath(QStringLiteral("options%1-%2.db").arg(m_count).arg(round));
        QStringList setup{QStringLiteral("CREATE TABLE src (id INTEGER, c1 %1, c2 %2, c3 %3, o INTEGER)")
                              .arg(pick(types), pick(types), pick(types))};
        for (int r = 0, rows = int(random.bounded(0, 40)); r < rows; ++r)
            setup << QStringLiteral("INSERT INTO src VALUES (%1, %2, %3, %4, %5)")
                         .arg(QString::number(r), pick(pool), pick(pool), pick(pool), pick({"NULL", "1", "2", "3"}));
        MakeSqliteFile(path, setup);
        // Odd rounds key on c1 and c2, column numbers 1 and 2, and even rounds key on c3.
        const QList<int> chosen = round % 2 ? QList<int>{1, 2} : QList<int>{3};
        const QStringList columns = round % 2 ? QStringList{"c1", "c2"} : QStringList{"c3"};
        const QList<TypedRow> source = TypedSqliteRows(path, "src");
        const ReferenceOutcome expected = ReferenceRun(source, chosen, reference);
        const QString context = setup.join(u'\n');
        std::optional<QList<DuplicateGroupSample>> samples; // the first plan's, which the other must show too
        for (const auto& [plan, name] : kPlans) {
            DedupRequest request{{SqliteSid(path), {}, {}}, "src", columns, QStringLiteral("dedup_") + name, false};
            request.plan = plan;
            request.options = options;
            request.options.dryRun = true;
            // The file's bytes are read before and after the dry run, which must leave them
            // unchanged.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray before = file.readAll();
            file.close();
            TrappedRun preview = RunDedup(request);
            QVERIFY2(preview.result.completed, qPrintable(preview.descriptions.join(u'\n')));
            QCOMPARE(preview.result.plan, plan);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(file.readAll() == before, "a dry run changed the file");
            file.close();
            QCOMPARE(preview.result.rowsRead, qint64(source.size()));
            QCOMPARE(preview.result.duplicatesRemoved, qint64(expected.removed.size()));
            QCOMPARE(preview.result.groupsWithRepeats, expected.groupsWithRepeats);
            // The dry run shows at most five sample groups, fewer when fewer keys repeat.
            QCOMPARE(preview.result.sampleGroups.size(), std::min<qsizetype>(5, expected.groupsWithRepeats));
            // Both plans must show the same sample groups, in the same order.
            if (samples)
                QVERIFY2(preview.result.sampleGroups == *samples, qPrintable(context));
            samples = preview.result.sampleGroups;

            request.options.dryRun = false;
            // The real run also writes the removed rows to a table of their own; the kept and the
            // removed rows must match the reference's split of the source.
            request.options.removedTo = QStringLiteral("removed_") + name;
            TrappedRun run = RunDedup(request);
            QVERIFY2(run.result.completed, qPrintable(run.descriptions.join(u'\n')));
            run.result.rows.Close();
            QVERIFY2(TypedSqliteRows(path, request.newName) == RowsAt(source, expected.kept),
                     qPrintable(QStringLiteral("%1 plan, kept rows\n%2").arg(name, context)));
            QVERIFY2(TypedSqliteRows(path, request.options.removedTo) == RowsAt(source, expected.removed),
                     qPrintable(QStringLiteral("%1 plan, removed rows\n%2").arg(name, context)));
            QVERIFY(TypedSqliteRows(path, "src") == source);
        }
    }
}

void TestDedupCopy::dryRunListsTheStatementsTheRunSends_data()
{
    AddDryRunRows();
}

void TestDedupCopy::dryRunListsTheStatementsTheRunSends()
{
    QFETCH(bool, server);
    QFETCH(int, options);
    MakeSqliteFile(m_db, {"CREATE TABLE src (id INTEGER, k TEXT, o INTEGER)",
                          "INSERT INTO src VALUES (1,'a',3),(2,'A ',1),(3,'b',2),(4,'a',NULL),(5,'c',1)",
                          "CREATE TABLE n (x)"});
    DedupRequest request{{SqliteSid(m_db), {}, {}}, "src", {"k"}, "n", true};
    request.plan = server ? RunPlan::Server : RunPlan::Client;
    request.options = OptionsForDryRun(options);
    // CompareDryRunWithTheRun checks the statements the dry run lists against those the real run
    // sends.
    CompareDryRunWithTheRun(request);
}

void TestDedupCopy::keepsTheDefinitionOrCleansInPlace_data()
{
    AddDefinitionRows(DbEngine::Sqlite);
}

void TestDedupCopy::keepsTheDefinitionOrCleansInPlace()
{
    // The probe lets the shared check run statements on this file and read its definitions.
    CheckKeptDefinition(sqliteProbe(m_db));
}

void TestDedupCopy::inPlaceIsRefusedWhereADeleteReachesFurther_data()
{
    AddInPlaceRefusalRows(DbEngine::Sqlite);
}

void TestDedupCopy::inPlaceIsRefusedWhereADeleteReachesFurther()
{
    // The same probe serves the checks of refused in-place cleaning.
    CheckInPlaceRefusal(sqliteProbe(m_db));
}

void TestDedupCopy::definitionIsRefusedInWordsWhereItIsNotRead_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("odbc");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<QString>("named");
    // Each row gives a Data Source, whether it is reached through ODBC, whether in-place cleaning
    // is asked for, and the engine name the refusal must give.
    QTest::newRow("Oracle, the definition kept") << "ORCL" << false << false << "(Oracle)";
    QTest::newRow("Oracle, cleaned in place") << "ORCL" << false << true << "(Oracle)";
    QTest::newRow("MariaDB's Oracle mode")
        << "mariadb://db.example/shop?sql_mode=ORACLE" << false << false << "(MariaDB in its Oracle mode)";
    QTest::newRow("PostgreSQL through ODBC")
        << "postgresql://db.example/shop" << true << true << "(PostgreSQL through ODBC)";
}

void TestDedupCopy::definitionIsRefusedInWordsWhereItIsNotRead()
{
    QFETCH(QString, source);
    QFETCH(bool, odbc);
    QFETCH(bool, inPlace);
    QFETCH(QString, named);
    DedupRequest request{{source, "scott", "tiger"}, "EMP", {"NAME"}, "EMP2", false};
    request.options.keepDefinition = !inPlace;
    request.options.inPlace = inPlace;
    request.options.removedTo = "EMP_GONE";
    // The dialect is chosen from the settings alone, before any connection, so no database is
    // reached.
    const SqlDialect* dialect = DialectBeforeConnecting(request.settings);
    if (odbc)
        dialect = &SqlDialect::forEngine(dialect->engine(), true);
    // The table's column list is given directly, so the check needs no connection.
    const QString why = RefuseRequest(request, dialect, {"NAME"});
    // The refusal names the engine and ends by saying that nothing was written.
    QVERIFY2(why.contains(named) && why.endsWith("Nothing was written."), qPrintable(why));
}

QTEST_GUILESS_MAIN(TestDedupCopy)
#include "tst_dedupcopy.moc"
