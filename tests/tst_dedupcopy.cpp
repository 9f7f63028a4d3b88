#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "db/oracledialect.h"
#include "engine/dedupcopy.h"
#include "testsupport.h"

namespace {

TrappedRun runOn(const QString& path, const QString& table, const QStringList& columns, const QString& newName,
                 bool listed, const DedupProgressFn& progress = {})
{
    return RunDedup({{SqliteSid(path), {}, {}}, table, columns, newName, listed}, progress);
}

// Every object of the file but those of one table, with every table's rows in stored order.
QStringList snapshot(const QString& path, const QString& except = {})
{
    QStringList state;
    const QStringList objects =
        QuerySqliteFile(path, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"));
    for (const QString& object : objects) {
        const QStringList parts = object.split(u'|');
        if (parts[2] == except)
            continue;
        state << object;
        if (parts[0] == QLatin1String("table"))
            state << QuerySqliteFile(path, QStringLiteral("SELECT * FROM \"%1\"").arg(parts[1]));
    }
    return state;
}

QStringList columnsOf(const QString& path, const QString& table)
{
    return QuerySqliteFile(
        path, QStringLiteral("SELECT name FROM pragma_table_info(%1)").arg(SqlDialect::quoteLiteral(table)));
}

QString sqlLiteral(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    if (value.typeId() == QMetaType::QString)
        return SqlDialect::quoteLiteral(value.toString());
    return value.toString();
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
    void dependentFailureStopsTheRun_data();
    void dependentFailureStopsTheRun();
    void failingDeletionIsReportedAndTheRunGoesOn();
    void agreesWithASimpleReference();

private:
    QTemporaryDir m_dir;
    QString m_db;
    int m_count = 0;
};

void TestDedupCopy::init()
{
    m_db = m_dir.filePath(QStringLiteral("run%1.db").arg(++m_count));
    MakeSqliteFile(m_db, {"CREATE TABLE other (x TEXT)", "INSERT INTO other VALUES ('keep'), ('me')"});
}

void TestDedupCopy::deletionsComeInListsOfAtMost1000()
{
    QList<qint64> positions;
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
        QCOMPARE(statement.count(u',') + 1, batch.size());
        QVERIFY(statement.contains(QStringLiteral(" IN (%1, ").arg(batch.first())));
    }
    QCOMPARE(joined, positions); // every position once, highest first
    QCOMPARE(batches.first().first(), 5000);
    QVERIFY(DeletionBatches({}, 1000).isEmpty());
}

void TestDedupCopy::refusesUnusableNames_data()
{
    QTest::addColumn<QString>("newName");
    QTest::newRow("empty name") << "";
    QTest::newRow("the chosen table's own name") << "src";
    QTest::newRow("name with a double quote") << "src\"2";
}

void TestDedupCopy::refusesUnusableNames()
{
    QFETCH(QString, newName);
    MakeSqliteFile(m_db, {"CREATE TABLE src (k TEXT)", "INSERT INTO src VALUES ('a'), ('a')"});
    const QStringList before = snapshot(m_db);
    const TrappedRun run = runOn(m_db, QStringLiteral("src"), {QStringLiteral("k")}, newName, true);
    QCOMPARE(run.lines, QList<int>{104});
    QVERIFY(!run.descriptions.first().isEmpty());
    QVERIFY(!run.result.completed);
    QVERIFY(!run.result.tableMade);
    QCOMPARE(snapshot(m_db), before);
}

void TestDedupCopy::wholeRuns_data()
{
    AddWholeRunRows(DbEngine::Sqlite);
}

void TestDedupCopy::wholeRuns()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, expected);
    MakeSqliteFile(m_db, setup);
    const QString newName = table + QStringLiteral(" 2");
    const QStringList before = snapshot(m_db, newName);

    TrappedRun run = runOn(m_db, table, columns, newName, false);
    QCOMPARE(run.lines, QList<int>{});
    QVERIFY(run.result.completed);
    QVERIFY(run.result.tableMade);
    QVERIFY(run.result.rows.isOpen());
    QCOMPARE(run.result.rows.Fields().count(), columnsOf(m_db, table).size());
    QCOMPARE(run.result.rowsInNewTable, expected.size());
    QCOMPARE(run.result.duplicatesRemoved, run.result.rowsRead - expected.size());
    run.result.rows.Close();

    QCOMPARE(QuerySqliteFile(m_db, QStringLiteral("SELECT * FROM \"%1\"").arg(newName)), expected);
    QCOMPARE(columnsOf(m_db, newName), columnsOf(m_db, table)); // no temporary column left
    QVERIFY(QuerySqliteFile(m_db, "SELECT name FROM sqlite_master WHERE name LIKE 'TEMP%'").isEmpty());
    QCOMPARE(snapshot(m_db, newName), before);
}

void TestDedupCopy::replacesAListedTableAndRunsAgain()
{
    MakeSqliteFile(m_db, {"CREATE TABLE src (k TEXT, n INTEGER)", "INSERT INTO src VALUES ('a',1),('b',2),('a',3)",
                          "CREATE TABLE src2 (old TEXT)", "INSERT INTO src2 VALUES ('old')"});
    const QStringList before = snapshot(m_db, QStringLiteral("src2"));
    for (int round = 0; round < 2; ++round) {
        TrappedRun run = runOn(m_db, QStringLiteral("src"), {QStringLiteral("k")}, QStringLiteral("src2"), true);
        QCOMPARE(run.lines, QList<int>{});
        QVERIFY(run.result.completed);
        run.result.rows.Close();
        QCOMPARE(QuerySqliteFile(m_db, "SELECT * FROM src2"), (QStringList{"a|1", "b|2"}));
        QCOMPARE(snapshot(m_db, QStringLiteral("src2")), before);
    }
}

void TestDedupCopy::comparesBlobsAndNumbersExactly()
{
    MakeSqliteFile(m_db, {"CREATE TABLE src (id INTEGER, a, b)",
                          "INSERT INTO src VALUES (1, X'FF', X''), (2, X'', X'FF'), (3, X'FF', NULL),"
                          " (4, 0.1 + 0.2, 1), (5, 0.3, '1'), (6, 0.30000000000000004, 1.0), (7, 0.3, 1)"});
    TrappedRun run =
        runOn(m_db, QStringLiteral("src"), {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("n"), false);
    QVERIFY(run.result.completed);
    run.result.rows.Close();
    // An empty blob counts as empty like null; reals apart by one unit in the last place stay apart, and
    // 1, '1' and 1.0 have the same text.
    QCOMPARE(QuerySqliteFile(m_db, "SELECT id FROM n"), (QStringList{"1", "2", "4", "5"}));
}

void TestDedupCopy::dependentFailureStopsTheRun_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("failAt"); // a stage whose progress report throws, or -1
    QTest::addColumn<int>("line");
    QTest::newRow("connection") << "missing.db" << QStringList{"k"} << "n" << false << -1 << 118;
    QTest::newRow("key query names a missing column") << "" << QStringList{"nope"} << "n" << false << -1 << 120;
    QTest::newRow("reading the keys") << "" << QStringList{"k"} << "n" << false << int(DedupStage::ReadingKeys) << 124;
    QTest::newRow("the search") << "" << QStringList{"k"} << "n" << false << int(DedupStage::Searching) << 146;
    QTest::newRow("dropping a listed table that is gone") << "" << QStringList{"k"} << "n" << true << -1 << 152;
    QTest::newRow("the copy, name exists but was not listed")
        << "" << QStringList{"k"} << "other" << false << -1 << 154;
    QTest::newRow("the copy") << "" << QStringList{"k"} << "n" << false << int(DedupStage::Copying) << 154;
}

void TestDedupCopy::dependentFailureStopsTheRun()
{
    QFETCH(QString, file);
    QFETCH(QStringList, columns);
    QFETCH(QString, newName);
    QFETCH(bool, listed);
    QFETCH(int, failAt);
    QFETCH(int, line);
    MakeSqliteFile(m_db, {"CREATE TABLE src (k TEXT)", "INSERT INTO src VALUES ('a'),('b'),('a')"});
    const QString path = file.isEmpty() ? m_db : m_dir.filePath(file);
    const QStringList before = snapshot(m_db);
    const TrappedRun run =
        runOn(path, QStringLiteral("src"), columns, newName, listed, [&](const DedupProgress& progress) {
            if (int(progress.stage) == failAt && (progress.stage != DedupStage::ReadingKeys || progress.rowsTotal > 0))
                throw DbError(QStringLiteral("injected"));
        });
    QCOMPARE(run.lines, QList<int>{line});
    QVERIFY(!run.result.completed);
    QVERIFY(!run.result.tableMade);
    QVERIFY(!run.result.rows.isOpen());
    QCOMPARE(snapshot(m_db), before); // every table as it was, nothing new
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("missing.db"))));
}

void TestDedupCopy::failingDeletionIsReportedAndTheRunGoesOn()
{
    // Columns that hide the row identity: the copy is numbered and the repeats are deleted by number.
    MakeSqliteFile(m_db, {"CREATE TABLE src (rowid INT, _rowid_ INT, oid INT, k TEXT)",
                          "INSERT INTO src VALUES (1,1,1,'a'),(2,2,2,'a'),(3,3,3,'b')"});
    const QStringList before = snapshot(m_db, QStringLiteral("n"));
    TrappedRun run = runOn(m_db, QStringLiteral("src"), {QStringLiteral("k")}, QStringLiteral("n"), false,
                           [](const DedupProgress& progress) {
                               if (progress.stage == DedupStage::Deleting)
                                   throw DbError(QStringLiteral("injected"));
                           });
    QCOMPARE(run.lines, QList<int>{174});
    QVERIFY(!run.result.completed);
    QVERIFY(run.result.tableMade);
    QVERIFY(run.result.rows.isOpen()); // the copy is still read back for the grid
    QCOMPARE(run.result.rowsInNewTable, 3);
    run.result.rows.Close();
    QCOMPARE(columnsOf(m_db, QStringLiteral("n")), columnsOf(m_db, QStringLiteral("src")));
    QCOMPARE(snapshot(m_db, QStringLiteral("n")), before);

    // A failure after the numbered copy stops the run: the copy keeps its number column, nothing else moves.
    TrappedRun stopped = runOn(m_db, QStringLiteral("src"), {QStringLiteral("k")}, QStringLiteral("m"), false,
                               [](const DedupProgress& progress) {
                                   if (progress.stage == DedupStage::Searching)
                                       throw DbError(QStringLiteral("injected"));
                               });
    QCOMPARE(stopped.lines, QList<int>{146});
    QVERIFY(stopped.result.tableMade);
    QVERIFY(!stopped.result.completed);
    QVERIFY(columnsOf(m_db, QStringLiteral("m")).contains(kTempColumnName));
    QCOMPARE(QuerySqliteFile(m_db, "SELECT count(*) FROM m"), QStringList{"3"});
}

void TestDedupCopy::agreesWithASimpleReference()
{
    // Random small tables with nulls, empty texts, case and blank variants and mixed types; the reference
    // keeps the first row of each key (texts compared exactly, null as empty).
    const QVariantList pool = {QVariant(), "", "a", "A", "a ", " a", "b", qlonglong(1), "1", 2.5};
    QRandomGenerator random(20131107);
    for (int round = 0; round < 40; ++round) {
        const QString path = m_dir.filePath(QStringLiteral("random%1-%2.db").arg(m_count).arg(round));
        // Every third table hides its row identity, so both ways of numbering are covered.
        const QStringList names =
            round % 3 == 2 ? QStringList{"rowid", "_rowid_", "oid"} : QStringList{"c1", "c2", "c3"};
        // Others declare types, so that text columns (read as bytes) and numeric ones meet too.
        const QString declared =
            round % 3 == 1 ? QStringLiteral("c1 TEXT, c2 VARCHAR(10), c3 INTEGER") : names.join(u',');
        QStringList setup{QStringLiteral("CREATE TABLE src (%1)").arg(declared)};
        const int rows = int(random.bounded(0, 30));
        for (int r = 0; r < rows; ++r) {
            QStringList values;
            for (int c = 0; c < 3; ++c)
                values << sqlLiteral(pool.at(int(random.bounded(qsizetype(pool.size())))));
            setup << QStringLiteral("INSERT INTO src VALUES (%1)").arg(values.join(u','));
        }
        MakeSqliteFile(path, setup);
        QList<int> chosen{0, 1, 2};
        std::shuffle(chosen.begin(), chosen.end(), random);
        chosen.resize(int(random.bounded(1, 4)));
        QStringList columns;
        for (int c : chosen)
            columns << names[c];

        const QStringList source = QuerySqliteFile(path, QStringLiteral("SELECT * FROM src"));
        QStringList expected;
        QSet<QString> seen;
        for (const QString& row : source) {
            const QStringList values = row.split(u'|');
            QStringList key;
            for (int c : chosen)
                key << (values[c] == QLatin1String("<null>") ? QString() : values[c]);
            if (!seen.contains(key.join(QChar(0x1F))))
                expected << row;
            seen.insert(key.join(QChar(0x1F)));
        }

        TrappedRun run = runOn(path, QStringLiteral("src"), columns, QStringLiteral("dedup"), false);
        QVERIFY2(run.result.completed, qPrintable(setup.join(u'\n')));
        run.result.rows.Close();
        QCOMPARE(QuerySqliteFile(path, QStringLiteral("SELECT * FROM dedup")), expected);
    }
}

QTEST_GUILESS_MAIN(TestDedupCopy)
#include "tst_dedupcopy.moc"
