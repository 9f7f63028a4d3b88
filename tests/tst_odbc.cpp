/*
 * Runs whole deduplications through two ODBC drivers, psqlodbc against the PostgreSQL server and
 * the SQLite ODBC driver on its own files, and checks each outcome against the engine's own driver
 * or the reference model. Helpers build ODBC connection settings from the direct PostgreSQL
 * settings or a SQLite path, open sessions, and read rows as kind-and-content pairs so that
 * results from different drivers compare exactly. runOver wraps RunDedup and closes the result's
 * row set before handing the run back. PostgreSQL state is reset before every test by init, and
 * SQLite tests each get a fresh numbered file in a temporary directory owned by the test object.
 */
#include <cstring>
#include <limits>
#include <thread>

#include <QElapsedTimer>
#include <QRandomGenerator64>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QUrl>

#include "db/dbresultset.h"
#include "db/dbroutines.h"
#include "db/oracle/oracledriver.h"
#include "reference.h"
#include "testsupport.h"

// Whole runs through Debian's two ODBC drivers, with their default settings: psqlodbc against the private
// PostgreSQL server, and the SQLite ODBC driver on files of its own. Each is checked against the engine's
// own driver or against the reference. Under CI nothing here is skipped.
namespace {

// Names as registered with unixODBC: REQUIRE_DRIVER looks them up in InstalledOdbcDrivers, and the
// connection strings put them after DRIVER=, the PostgreSQL one in braces because it holds a
// space.
const QString kPostgresDriver = QStringLiteral("PostgreSQL Unicode");
const QString kSqliteDriver = QStringLiteral("SQLite3");

// The README's form, with nothing but the server's address: every driver setting at its default.
ConnectionSettings postgresOverOdbc(const QString& extra = {})
{
    // The direct settings' sid is read as a URL: its host, its port or 5432 when it has none, and
    // its path without the leading slash as the database name.
    const ConnectionSettings direct = PostgresTestSettings();
    const QUrl url(direct.sid);
    // For a sid with host h, no port and path /db this gives odbc:DRIVER={PostgreSQL
    // Unicode};SERVER=h;PORT=5432;DATABASE=db, with extra appended verbatim, so extra must bring
    // its own leading ';'.
    return {QStringLiteral("odbc:DRIVER={%1};SERVER=%2;PORT=%3;DATABASE=%4%5")
                .arg(kPostgresDriver, url.host(), QString::number(url.port(5432)), url.path().mid(1), extra),
            direct.user, direct.password};
}

ConnectionSettings sqliteOverOdbc(const QString& path)
{
    // No user or password: the file at path is the whole database.
    return {QStringLiteral("odbc:DRIVER=%1;Database=%2").arg(kSqliteDriver, path), {}, {}};
}

// Converts the settings to a connection string and returns the open session; nothing thrown by
// Open is caught here.
DbSession openSession(const ConnectionSettings& settings)
{
    DbSession session;
    session.Open(BuildConnectionString(settings));
    return session;
}

// A value as the reference takes it: its kind and its exact content (17 digits tell every two doubles
// apart). SQLite's printf drops the sign of -0, which the rule takes for 0 anyway.
TypedValue typed(const StoredValue& value)
{
    using Kind = StoredValue::Kind;
    // Looked up by the kind's integer value, so this order has to follow StoredValue::Kind's.
    static const char* const kinds[] = {"null", "integer", "real", "numeric", "text", "blob", "other"};
    const QString kind = QLatin1String(kinds[int(value.kind)]);
    if (value.kind == Kind::Integer)
        return {kind, QByteArray::number(value.integer)};
    if (value.kind == Kind::Real)
        return {kind, QByteArray::number(value.real == 0 ? 0.0 : value.real, 'g', 17)};
    // Null, numeric, text, blob and other keep their stored bytes as content.
    return {kind, value.bytes.toByteArray()};
}

// Every row of a query, read once, each value as the run reads it (tagged values decoded where the
// dialect tags them).
QList<TypedRow> typedRowsOf(DbSession& session, const QString& query)
{
    QList<TypedRow> result;
    DbResultSet rows;
    rows.setReadOnce(true);
    rows.Open(query, session);
    std::vector<StoredValue> values;
    for (; !rows.Eof(); rows.MoveNext()) {
        // The same vector is filled for each row in turn.
        rows.StoredRow(values);
        TypedRow row;
        for (const StoredValue& value : values)
            row << typed(session.dialect().supports(Capability::TagsKeyValues) ? DecodeTaggedValue(value) : value);
        result << row;
    }
    return result;
}

TrappedRun runOver(const ConnectionSettings& settings, const QString& table, const QStringList& columns,
                   const QString& newName, RunPlan plan = RunPlan::Client,
                   std::optional<RowNumbering> numbering = std::nullopt, const DedupProgressFn& progress = {})
{
    // Only the request's plan and numbering are changed from their defaults; numbering left empty
    // keeps the run's own choice.
    DedupRequest request{settings, table, columns, newName, false};
    request.plan = plan;
    request.numbering = numbering;
    TrappedRun run = RunDedup(request, progress);
    // The row set is closed before the run is returned, so callers query the tables without the
    // run's cursor open.
    run.result.rows.Close();
    return run;
}

} // namespace

// The do/while(false) wrapping makes the macro a single statement, so it can follow an unbraced
// if, as in engineBehindTheDriverIsDetected.
#define REQUIRE_DRIVER(driver)                                                                                         \
    do {                                                                                                               \
        if (!InstalledOdbcDrivers().contains(driver))                                                                  \
            SKIP_OR_FAIL_UNDER_CI("The ODBC driver is not registered with unixODBC (Debian: odbc-postgresql, "         \
                                  "libsqliteodbc)");                                                                   \
    } while (false)
// The server is checked before the driver, so a missing server is reported first.
#define REQUIRE_POSTGRES_OVER_ODBC()                                                                                   \
    do {                                                                                                               \
        REQUIRE_POSTGRES_SERVER();                                                                                     \
        REQUIRE_DRIVER(kPostgresDriver);                                                                               \
    } while (false)

// Qt Test runs the private slots as tests in declaration order, each _data slot supplying the rows
// of its namesake; init runs before every test function and cleanupTestCase once after the last,
// while m_dir and m_files give each SQLite test a file of its own.
class TestOdbc : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanupTestCase();
    void engineBehindTheDriverIsDetected_data();
    void engineBehindTheDriverIsDetected();
    void postgresWholeRuns_data();
    void postgresWholeRuns();
    void sqliteWholeRuns_data();
    void sqliteWholeRuns();
    void postgresOptionsAgreeWithTheReference_data();
    void postgresOptionsAgreeWithTheReference();
    void sqliteOptionsAgreeWithTheReference_data();
    void sqliteOptionsAgreeWithTheReference();
    void sqliteValuesArriveExactly();
    void taggedValuesAreDecoded_data();
    void taggedValuesAreDecoded();
    void postgresSnapshotHoldsThroughTheDriver();
    void sqliteWritersWaitForTheCopy();
    void postgresReadFailuresAreReported();

private:
    // Shared by both engines' option tests: execute runs a statement on the engine directly,
    // typedRows reads a table as typed rows, and serverPlan says whether an asked-for server plan
    // is expected to stay the server plan.
    void checkOptions(const ConnectionSettings& settings, const std::function<void(const QString&)>& execute,
                      const std::function<QList<TypedRow>(const QString&)>& typedRows, bool serverPlan);

    // Removed, with every file in it, when the test object is destroyed.
    QTemporaryDir m_dir;
    int m_files = 0;
    // Each call yields a new name, t1.db, t2.db and so on, so no two tests share a file; the file
    // itself is not created here.
    QString newFile() { return m_dir.filePath(QStringLiteral("t%1.db").arg(++m_files)); }
};

// Every server test starts from an empty schema named after the test role, its sessions' current schema.
void TestOdbc::init()
{
    ResetPostgresTestSchema();
}

void TestOdbc::cleanupTestCase()
{
    ResetPostgresTestSchema(false);
}

void TestOdbc::engineBehindTheDriverIsDetected_data()
{
    QTest::addColumn<QString>("driver");
    // The engine travels as an int and is compared as one.
    QTest::addColumn<int>("engine");
    QTest::newRow("PostgreSQL Unicode in the README's form") << kPostgresDriver << int(DbEngine::PostgreSql);
    QTest::newRow("SQLite3 on a file") << kSqliteDriver << int(DbEngine::Sqlite);
}

// The engine's own statements are sent, from the table list on; nothing of Oracle's.
void TestOdbc::engineBehindTheDriverIsDetected()
{
    QFETCH(QString, driver);
    QFETCH(int, engine);
    const bool postgres = engine == int(DbEngine::PostgreSql);
    if (postgres)
        REQUIRE_POSTGRES_SERVER();
    REQUIRE_DRIVER(driver);
    const QString path = newFile();
    // The file is made for both rows, though only the SQLite row connects to it.
    MakeSqliteFile(path, {"CREATE TABLE src (id INTEGER, k TEXT)"});
    const ConnectionSettings settings = postgres ? postgresOverOdbc() : sqliteOverOdbc(path);
    if (postgres)
        openSession(PostgresTestSettings()).Execute("CREATE TABLE src (id integer, k text)");

    // Created before the ODBC session opens, so the statements of detection and of the table list
    // land in log.lines.
    SqlLog log;
    DbSession session = openSession(settings);
    QCOMPARE(int(session.dialect().engine()), engine);
    QCOMPARE(SessionRows(session, session.dialect().tableList()), QStringList{"src"});
    QCOMPARE(ColumnNames(settings, "src"), (QStringList{"id", "k"}));
    // The exact table-list statement of the expected engine, built on its own through
    // SqlDialect::forEngine, must be among the logged lines; on failure the whole log is printed.
    QVERIFY2(log.lines.contains(SqlDialect::forEngine(DbEngine(engine)).tableList()), qPrintable(log.lines.join('\n')));
    // A substring match: any logged line containing USER_TAB fails the test.
    QVERIFY(log.lines.filter("USER_TAB").isEmpty());
}

// The rows every engine's tests run, and the values a driver would convert: timestamps to the microsecond,
// BC dates and numerics of large scale arrive as the server holds them.
void TestOdbc::postgresWholeRuns_data()
{
    // Each row gives the setup statements, the table, the key columns and the rows expected in the
    // copy.
    AddWholeRunRows(DbEngine::PostgreSql);
    // Rows 3 and 6 repeat rows 1 and 4, while 2 and 5 differ from their neighbours by a single
    // microsecond, so keeping the first of each group leaves 1, 2, 4 and 5; a driver rounding the
    // microseconds would merge more.
    QTest::newRow("timestamps a microsecond apart")
        << QStringList{"CREATE TABLE src (id integer, t timestamp(6))",
                       "INSERT INTO src VALUES (1, '2026-01-02 03:04:05.123456'), (2, '2026-01-02 03:04:05.123457'), "
                       "(3, '2026-01-02 03:04:05.123456'), (4, '2026-01-02 03:04:05.000001'), "
                       "(5, '2026-01-02 03:04:05'), (6, '2026-01-02 03:04:05.000001')"}
        << "src" << QStringList{"t"} << QStringList{"1", "2", "4", "5"};
    // Rows 1 and 2 are one instant written with different offsets and count as one; row 3 is a
    // microsecond later.
    QTest::newRow("timestamps with a zone, one instant written twice")
        << QStringList{"CREATE TABLE src (id integer, t timestamptz)",
                       "INSERT INTO src VALUES (1, '2026-01-02 03:04:05.123456+00'), "
                       "(2, '2026-01-02 04:04:05.123456+01'), (3, '2026-01-02 03:04:05.123457+00')"}
        << "src" << QStringList{"t"} << QStringList{"1", "3"};
    // A BC date and the same date AD must stay distinct; row 3 repeats row 1.
    QTest::newRow("dates before Christ")
        << QStringList{"CREATE TABLE src (id integer, d date)",
                       "INSERT INTO src VALUES (1, '0044-03-15 BC'), (2, '0044-03-15'), (3, '0044-03-15 BC')"}
        << "src" << QStringList{"d"} << QStringList{"1", "2"};
    // Numeric equality ignores trailing zeros, so 3 goes with 1 and 6 with 2, while 4 and 5 differ
    // only in the fraction of a 30-digit number, far beyond what a double holds.
    QTest::newRow("numerics of a large scale")
        << QStringList{"CREATE TABLE src (id integer, n numeric)",
                       "INSERT INTO src VALUES (1, 1.000000000000000000000000000001), (2, 1), "
                       "(3, 1.0000000000000000000000000000010), (4, 123456789012345678901234567890.5), "
                       "(5, 123456789012345678901234567890.4), (6, 1.000)"}
        << "src" << QStringList{"n"} << QStringList{"1", "2", "4", "5"};
}

void TestOdbc::postgresWholeRuns()
{
    REQUIRE_POSTGRES_OVER_ODBC();
    QFETCH(QStringList, setup);
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, expected);
    DbSession direct = openSession(PostgresTestSettings());
    for (const QString& statement : setup)
        direct.Execute(statement);
    const QString source = direct.dialect().quoteIdentifier(table);
    // Taken before any run, so each way can show that the source was left as it was.
    const QStringList before = SessionRows(direct, "SELECT * FROM " + source);
    // The value rows list only the ids of the rows kept: how Qt shows such values is beside the point.
    const bool idsOnly = !expected.isEmpty() && !expected.first().contains(u'|');

    // By ctid in the run's snapshot, numbered from a sequence, and found by the server.
    struct Way
    {
        const char* suffix;
        RunPlan plan;
        std::optional<RowNumbering> numbering;
    };
    // Each way writes to its own table, named with its suffix, so the three copies stand side by
    // side.
    for (const Way& way :
         {Way{"_c", RunPlan::Client, {}}, Way{"_n", RunPlan::Client, RowNumbering::SequenceWhileCopying},
          Way{"_s", RunPlan::Server, {}}}) {
        const QString newName = table + way.suffix;
        // A fresh log for each way, so the isolation check sees only that run's statements.
        SqlLog log;
        const TrappedRun run = runOver(postgresOverOdbc(), table, columns, newName, way.plan, way.numbering);
        // Nothing was trapped from the run.
        QCOMPARE(run.descriptions, QStringList{});
        QVERIFY(run.result.completed);
        QCOMPARE(run.result.plan, way.plan);
        QCOMPARE(run.result.rowsInNewTable, qint64(expected.size()));
        const QString copy = direct.dialect().quoteIdentifier(newName);
        // Expected rows without '|' are lists of ids, e.g. {"1", "2"}, so only id is selected;
        // rows such as "1|a" are whole rows compared with SELECT *, and an empty expectation also
        // selects *.
        QCOMPARE(SessionRows(direct, QStringLiteral("SELECT %1 FROM %2").arg(idsOnly ? "id" : "*", copy)), expected);
        QCOMPARE(SessionRows(direct, "SELECT * FROM " + source), before);
        // Only the ways without sequence numbering must have asked for REPEATABLE READ; the
        // numbered way is not checked either way.
        if (!way.numbering)
            QVERIFY(log.lines.contains("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
    }
}

// The rows every engine's tests run, and values the driver would convert: an untyped column's kinds, 64-bit
// integers and rowids, reals that differ in the last bit, texts that are not UTF-8.
void TestOdbc::sqliteWholeRuns_data()
{
    AddWholeRunRows(DbEngine::Sqlite);
    // With no declared type SQLite keeps each value's own kind; ids 2, 3, 7, 12 and 14 are absent
    // from the copy, 10 and 11 differ by one beyond a double's precision yet stay apart, and
    // 705032704 is 5000000000 minus 2^32, so values cut to 32 bits would merge 8 and 9.
    QTest::newRow("integers, reals, texts and blobs in an untyped column")
        << QStringList{"CREATE TABLE src (id INTEGER, v)",
                       "INSERT INTO src VALUES (1, 1), (2, 1.0), (3, '1'), (4, X'31'), (5, '1.0'), (6, 2.5), "
                       "(7, '2.5'), (8, 5000000000), (9, 705032704), (10, 9007199254740993), "
                       "(11, 9007199254740992.0), (12, 9007199254740992), (13, ''), (14, NULL), (15, X'')"}
        << "src" << QStringList{"v"} << QStringList{"1", "4", "5", "6", "8", "9", "10", "11", "13", "15"};
    // 0.1 + 0.2 and 0.30000000000000004 are the same double, so only row 3 is absent; every other
    // pair differs in its last bit, up to the largest finite doubles, and 9 is the double just
    // above 1.
    QTest::newRow("reals that differ in their last digit")
        << QStringList{"CREATE TABLE src (id INTEGER, r REAL)",
                       "INSERT INTO src VALUES (1, 0.1 + 0.2), (2, 0.3), (3, 0.30000000000000004), "
                       "(4, 1.0783972713012537e+226), (5, 1.0783972713012536e+226), (6, 1.7976931348623157e308), "
                       "(7, 1.7976931348623155e308), (8, 1), (9, 1.0000000000000002)"}
        << "src" << QStringList{"r"} << QStringList{"1", "2", "4", "5", "6", "7", "8", "9"};
    // Only row 4, whose bytes are those of row 1, is absent; any decoding that merged the other
    // byte sequences would drop more.
    QTest::newRow("texts that are not UTF-8 in a text column")
        << QStringList{"CREATE TABLE src (id INTEGER, t TEXT)",
                       "INSERT INTO src VALUES (1, CAST(X'636166E9' AS TEXT)), (2, 'caf\u00e9'), "
                       "(3, CAST(X'636166C3' AS TEXT)), (4, CAST(X'636166E9' AS TEXT)), (5, CAST(X'636166FF' AS TEXT))"}
        << "src" << QStringList{"t"} << QStringList{"1", "2", "3", "5"};
    // As with the values, the rowids 705032704 and 5000000000 would collide if cut to 32 bits; k
    // alone decides, keeping ids 1 and 2.
    QTest::newRow("rowids beyond 32 bits")
        << QStringList{"CREATE TABLE src (id INTEGER, k TEXT)",
                       "INSERT INTO src (rowid, id, k) VALUES (705032704, 1, 'x'), (5000000000, 2, 'y'), "
                       "(5000000001, 3, 'x'), (5000000002, 4, 'y')"}
        << "src" << QStringList{"k"} << QStringList{"1", "2"};
}

void TestOdbc::sqliteWholeRuns()
{
    REQUIRE_DRIVER(kSqliteDriver);
    QFETCH(QStringList, setup);
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, expected);
    const QString viaOdbc = newFile();
    const QString direct = newFile();
    MakeSqliteFile(viaOdbc, setup);
    // Two files from the same setup: one reached through ODBC, the other through the engine's own
    // driver, so the two outcomes can be compared byte for byte.
    MakeSqliteFile(direct, setup);

    // The server plan asked for: the client plan runs, for lack of the connection's functions.
    SqlLog log;
    const TrappedRun run = runOver(sqliteOverOdbc(viaOdbc), table, columns, "copy", RunPlan::Server);
    QCOMPARE(run.descriptions, QStringList{});
    QVERIFY(run.result.completed);
    QCOMPARE(run.result.plan, RunPlan::Client);
    const bool idsOnly = !expected.isEmpty() && !expected.first().contains(u'|'); // as for PostgreSQL
    // idsOnly chooses between the id column and whole rows, as in postgresWholeRuns.
    QCOMPARE(QuerySqliteFile(viaOdbc, idsOnly ? "SELECT id FROM copy" : "SELECT * FROM copy"), expected);
    // The same rows, byte for byte, as the engine's own driver gives.
    QVERIFY(runOver({SqliteSid(direct), {}, {}}, table, columns, "copy", RunPlan::Automatic).result.completed);
    QVERIFY(TypedSqliteRows(viaOdbc, "copy") == TypedSqliteRows(direct, "copy"));
    // The source must also match, so the run through ODBC left it as it was built.
    QVERIFY(TypedSqliteRows(viaOdbc, table) == TypedSqliteRows(direct, table));
    // SQLite's statements, the run's own transaction, the rows left out named in a temporary table.
    QVERIFY(log.lines.contains("BEGIN IMMEDIATE"));
    // The temporary table of left-out rows is written to exactly when something was removed, and
    // not at all when duplicatesRemoved is 0.
    QCOMPARE(log.lines.filter("INSERT INTO temp.verallion_excluded").isEmpty(), run.result.duplicatesRemoved == 0);
    QVERIFY(log.lines.filter("USER_TAB").isEmpty());
}

void TestOdbc::postgresOptionsAgreeWithTheReference_data()
{
    AddOptionRows();
    // Added after the rows AddOptionRows supplies: every option off and the first row of a group
    // kept.
    QTest::newRow("default options") << false << false << false << int(KeepRow::First) << false;
}

void TestOdbc::postgresOptionsAgreeWithTheReference()
{
    REQUIRE_POSTGRES_OVER_ODBC();
    DbSession direct = openSession(PostgresTestSettings());
    checkOptions(
        postgresOverOdbc(), [&](const QString& statement) { direct.Execute(statement); },
        [&](const QString& table) { return typedRowsOf(direct, "SELECT * FROM " + table); }, true);
}

void TestOdbc::sqliteOptionsAgreeWithTheReference_data()
{
    AddOptionRows();
    QTest::newRow("default options") << false << false << false << int(KeepRow::First) << false;
}

void TestOdbc::sqliteOptionsAgreeWithTheReference()
{
    REQUIRE_DRIVER(kSqliteDriver);
    const QString path = newFile();
    MakeSqliteFile(path, {});
    checkOptions(
        sqliteOverOdbc(path), [&](const QString& statement) { MakeSqliteFile(path, {statement}); },
        [&](const QString& table) { return TypedSqliteRows(path, table); }, false);
}

// Random tables of texts that only the options make equal, each run through the driver as a dry run, then
// with a table of the removed rows, on both plans, against the reference.
void TestOdbc::checkOptions(const ConnectionSettings& settings, const std::function<void(const QString&)>& execute,
                            const std::function<QList<TypedRow>(const QString&)>& typedRows, bool serverPlan)
{
    // The options and the reference's rule come from the current data row, with o naming the
    // tables' o column.
    const auto [options, reference] = FetchOptionRow(QStringLiteral("o"), 3);
    // SQL literals among which case, spacing and Unicode folding make some equal and others not.
    const QStringList pool = {"NULL",  "''",    "'a'",   "'A'", "' a'", "'a '", "'Straße'", "'STRASSE'", "'STRAẞE'",
                              "'ΣΑΣ'", "'σας'", "'σασ'", "'ſ'", "'s'",  "'K'",  "'k'",      "'1'"};
    // A fixed seed gives the same tables on every run, so a failure repeats.
    QRandomGenerator random(20261210);
    // An index drawn uniformly in [0, size).
    const auto pick = [&](const QStringList& from) { return from.at(int(random.bounded(qsizetype(from.size())))); };
    for (int round = 0; round < 4; ++round) {
        execute("DROP TABLE IF EXISTS src");
        execute("CREATE TABLE src (id integer, c1 text, c2 varchar(20), o integer)");
        // Between 0 and 39 rows, since the upper bound is excluded, so a round may have no rows at
        // all.
        for (int r = 0, rows = int(random.bounded(0, 40)); r < rows; ++r)
            execute(QStringLiteral("INSERT INTO src VALUES (%1, %2, %3, %4)")
                        .arg(QString::number(r), pick(pool), pick(pool), pick({"NULL", "1", "2"})));
        // Read once per round, before any run, and used both as the reference's input and as the
        // expected unchanged source.
        const QList<TypedRow> source = typedRows("src");
        // The key columns are given by position: 1 and 2 are c1 and c2.
        const ReferenceOutcome expected = ReferenceRun(source, {1, 2}, reference);
        for (const RunPlan plan : {RunPlan::Client, RunPlan::Server}) {
            // Both output tables are dropped before each plan, so neither plan sees what the other
            // wrote.
            execute("DROP TABLE IF EXISTS dedup");
            execute("DROP TABLE IF EXISTS removed");
            DedupRequest request{settings, "src", {"c1", "c2"}, "dedup", false};
            request.plan = plan;
            request.options = options;
            // The preview's counts are compared before the real run writes anything for this plan.
            request.options.dryRun = true;
            const TrappedRun preview = RunDedup(request);
            QVERIFY2(preview.result.completed, qPrintable(preview.descriptions.join(u'\n')));
            QCOMPARE(preview.result.duplicatesRemoved, qint64(expected.removed.size()));
            QCOMPARE(preview.result.groupsWithRepeats, expected.groupsWithRepeats);

            request.options.dryRun = false;
            // The real run also writes the rows it removes to the table removed.
            request.options.removedTo = QStringLiteral("removed");
            TrappedRun run = RunDedup(request);
            QVERIFY2(run.result.completed, qPrintable(run.descriptions.join(u'\n')));
            // Over SQLite's ODBC driver an asked-for server plan still runs as the client plan.
            QCOMPARE(run.result.plan, serverPlan ? plan : RunPlan::Client);
            // Closed before the tables are read back.
            run.result.rows.Close();
            // Kept and removed rows are the source rows at the reference's positions, in that
            // order, compared by kind and content.
            QVERIFY2(typedRows("dedup") == RowsAt(source, expected.kept), "kept rows");
            QVERIFY2(typedRows("removed") == RowsAt(source, expected.removed), "removed rows");
            QVERIFY(typedRows("src") == source);
        }
    }
}

// Random doubles of every exponent (SQLite's own 17-digit printf gets about one in a thousand of them
// wrong), integers of 64 bits and texts of any bytes, in an untyped column: the key query through the driver
// gives exactly what SQLite's own driver reads.
void TestOdbc::sqliteValuesArriveExactly()
{
    REQUIRE_DRIVER(kSqliteDriver);
    const QString path = newFile();
    {
        // The connection lives only in this block, so every QSqlDatabase and QSqlQuery on it is
        // gone before removeDatabase, which Qt requires.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("values"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec("CREATE TABLE v (x)"));
        // One transaction around all the inserts, which are committed together.
        QVERIFY(db.transaction());
        QVERIFY(query.prepare("INSERT INTO v VALUES (?)"));
        QRandomGenerator64 random(20261211);
        // The first six values are inserted as they are, infinity included; only later non-finite
        // doubles are skipped.
        const QList<QVariant> edges = {std::numeric_limits<double>::max(),
                                       std::numeric_limits<double>::denorm_min(),
                                       -0.0,
                                       std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<qint64>::min(),
                                       QByteArray("\0a\xff", 3)};
        for (int i = 0; i < 30000; ++i) {
            // 64 random bits copied into a double reach every exponent, subnormals and non-finite
            // values among them.
            const quint64 bits = random.generate();
            double real;
            std::memcpy(&real, &bits, sizeof real);
            QVariant value = i < edges.size() ? edges[i] : QVariant(real);
            // By i % 10, 1 binds the bits as a 64-bit integer, 2 as a QByteArray (a blob) of their
            // base-36 digits plus their top byte, and the rest as the double; e.g. i = 11 is an
            // integer, 12 a blob and 13 a double.
            if (i >= edges.size() && i % 10 == 1)
                value = qint64(bits);
            else if (i >= edges.size() && i % 10 == 2)
                value = QByteArray::number(bits, 36) + char(bits >> 56);
            else if (!std::isfinite(real) && i >= edges.size())
                continue; // SQLite stores NaN as null
            query.addBindValue(value);
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        // Every third blob becomes a text of the same bytes, valid UTF-8 or not.
        QVERIFY(query.exec("UPDATE v SET x = CAST(x AS TEXT) WHERE typeof(x) = 'blob' AND rowid % 3 = 0"));
        QVERIFY(db.commit());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("values"));

    DbSession odbc = openSession(sqliteOverOdbc(path));
    DbSession direct = openSession({SqliteSid(path), {}, {}});
    const auto keys = [](DbSession& session) {
        const SqlDialect& sql = session.dialect();
        // Each session builds the same key query through its own dialect, over main.v by rowid
        // with x as the key, so the two reads can be compared row by row.
        return typedRowsOf(session, sql.keyQuery(sql.tableRows({"main", "v"}, "rowid"), {"x"}));
    };
    const QList<TypedRow> expected = keys(direct);
    QVERIFY(expected.size() > 29000);
    const QList<TypedRow> read = keys(odbc);
    QCOMPARE(read.size(), expected.size());
    // The row's last value is x; text and blob contents are shown in hex, other kinds as their
    // text.
    const auto shown = [](const TypedRow& row) {
        const TypedValue& value = row.last();
        const bool bytes = value.kind == "text" || value.kind == "blob";
        return value.kind + u' ' + QString::fromLatin1(bytes ? value.content.toHex() : value.content);
    };
    for (qsizetype i = 0; i < read.size(); ++i)
        QVERIFY2(read[i] == expected[i],
                 qPrintable(
                     QStringLiteral("row %1: %2, not %3").arg(QString::number(i), shown(read[i]), shown(expected[i]))));
}

void TestOdbc::taggedValuesAreDecoded_data()
{
    QTest::addColumn<QByteArray>("tagged");
    QTest::addColumn<QString>("kind"); // empty: the text cannot be read
    QTest::addColumn<QByteArray>("content");
    // A tag is one kind letter and its payload: t and b carry hex bytes, i a decimal integer, r a
    // real; t alone is the empty text.
    QTest::newRow("the empty text is not null") << QByteArray("t") << "text" << QByteArray("");
    QTest::newRow("bytes that are not UTF-8") << QByteArray("t63E900") << "text" << QByteArray("c\xe9\0", 3);
    QTest::newRow("a blob") << QByteArray("b00ff") << "blob" << QByteArray("\0\xff", 2);
    QTest::newRow("the lowest integer") << QByteArray("i-9223372036854775808") << "integer"
                                        << QByteArray("-9223372036854775808");
    // The payload parses to the double that prints back with 17 digits as 0.30000000000000004.
    QTest::newRow("a real read back exactly")
        << QByteArray("r3.00000000000000044409e-01") << "real" << QByteArray("0.30000000000000004");
    QTest::newRow("minus infinity") << QByteArray("r-Inf") << "real" << QByteArray("-inf");
    // One above the largest 64-bit integer fails instead of wrapping.
    QTest::newRow("an integer beyond 64 bits") << QByteArray("i9223372036854775808") << "" << QByteArray();
    QTest::newRow("an integer with a letter") << QByteArray("i12a") << "" << QByteArray();
    QTest::newRow("a real that is no number") << QByteArray("r1e") << "" << QByteArray();
    QTest::newRow("hex of an odd length") << QByteArray("t616") << "" << QByteArray();
    QTest::newRow("hex with a letter beyond f") << QByteArray("b6g") << "" << QByteArray();
    QTest::newRow("no kind at all") << QByteArray("") << "" << QByteArray();
    QTest::newRow("a kind that does not exist") << QByteArray("x12") << "" << QByteArray();
}

void TestOdbc::taggedValuesAreDecoded()
{
    QFETCH(QByteArray, tagged);
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    // The tagged bytes are wrapped as a text value, as the tagging dialect reads them.
    const StoredValue value = StoredValue::ofOwnBytes(StoredValue::Kind::Text, tagged);
    if (kind.isEmpty())
        VERIFY_FAILS_WITH(DecodeTaggedValue(value), "cannot read");
    else
        QCOMPARE(typed(DecodeTaggedValue(value)), (TypedValue{kind, content}));
    // For every row, a default StoredValue decodes to null.
    QCOMPARE(typed(DecodeTaggedValue({})).kind, QString("null"));
}

// Another session changes the table between the key read and the copy: the copy holds the rows of the
// run's snapshot, so the isolation the run asked for reached the driver's transaction.
void TestOdbc::postgresSnapshotHoldsThroughTheDriver()
{
    REQUIRE_POSTGRES_OVER_ODBC();
    DbSession direct = openSession(PostgresTestSettings());
    direct.Execute("CREATE TABLE src (id integer, k text)");
    direct.Execute("INSERT INTO src VALUES (1, 'a'), (2, 'b'), (3, 'a')");
    // Stays at this marker until the callback has acted, so the callback acts only once per run.
    QString intruder = "(did not try)";
    for (const auto& [plan, name] : {std::pair{RunPlan::Client, "c"}, std::pair{RunPlan::Server, "s"}}) {
        // Each round restores the three rows, since the previous round's intruder changed them.
        direct.Execute("TRUNCATE src");
        direct.Execute("INSERT INTO src VALUES (1, 'a'), (2, 'b'), (3, 'a')");
        intruder = "(did not try)";
        // On the first Copying stage a second session deletes row 2 and adds row 4 while the run
        // is between its key read and its copy.
        const TrappedRun run = runOver(postgresOverOdbc(), "src", {"k"}, name, plan, {}, [&](const DedupProgress& p) {
            if (p.stage != DedupStage::Copying || intruder != "(did not try)")
                return;
            DbSession other = openSession(PostgresTestSettings());
            // FailureOf yields "(nothing was thrown)" when the lambda throws nothing, as the
            // comparison below expects.
            intruder = FailureOf([&] {
                other.Execute("DELETE FROM src WHERE id = 2");
                other.Execute("INSERT INTO src VALUES (4, 'c')");
            });
        });
        QCOMPARE(intruder, QString("(nothing was thrown)"));
        QCOMPARE(run.descriptions, QStringList{});
        // Row 3 is removed as a repeat of row 1, row 2 is copied though deleted, and row 4 is
        // absent: the copy saw only the run's snapshot.
        QCOMPARE(SessionRows(direct, QStringLiteral("SELECT * FROM %1").arg(name)), (QStringList{"1|a", "2|b"}));
    }
}

// The run's own BEGIN IMMEDIATE, not the driver's deferred transaction: another program cannot write
// between the key read and the copy.
void TestOdbc::sqliteWritersWaitForTheCopy()
{
    REQUIRE_DRIVER(kSqliteDriver);
    const QString path = newFile();
    MakeSqliteFile(path, {"CREATE TABLE src (k TEXT)", "INSERT INTO src VALUES ('a'), ('b'), ('a')"});
    QString intruder = "(did not try)";
    const TrappedRun run =
        runOver(sqliteOverOdbc(path), "src", {"k"}, "n", RunPlan::Client, {}, [&](const DedupProgress& progress) {
            if (progress.stage != DedupStage::Copying || intruder != "(did not try)")
                return;
            // Created inside the callback and gone when it returns, before removeDatabase is
            // called below.
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "intruder");
            other.setDatabaseName(path);
            // A 100 ms busy timeout makes the insert give up soon instead of waiting for the run's
            // lock.
            other.setConnectOptions("QSQLITE_BUSY_TIMEOUT=100");
            other.open();
            QSqlQuery insert(other);
            // The outcome is either "wrote" or the driver's error text, which the check below
            // requires to mention the lock.
            intruder = insert.exec("INSERT INTO src VALUES ('b')") ? QString("wrote") : insert.lastError().text();
        });
    QSqlDatabase::removeDatabase("intruder");
    QVERIFY2(intruder.contains("locked"), qPrintable(intruder));
    QVERIFY(run.result.completed);
    // The 'b' the intruder tried to add is not in the copy.
    QCOMPARE(QuerySqliteFile(path, "SELECT k FROM n"), (QStringList{"a", "b"}));
}

// UseDeclareFetch makes the driver fetch rows a few at a time, so a failure can come in mid-read.
void TestOdbc::postgresReadFailuresAreReported()
{
    REQUIRE_POSTGRES_OVER_ODBC();
    // Appended after DATABASE with its own leading ';'; Fetch=2 makes the driver fetch two rows at
    // a time.
    const ConnectionSettings odbc = postgresOverOdbc(";UseDeclareFetch=1;Fetch=2");
    DbSession session = openSession(odbc);
    QCOMPARE(session.dialect().engine(), DbEngine::PostgreSql);
    // numeric times 1.5 keeps a scale of one, so 2 gives 3.0.
    QCOMPARE(SessionRows(session, "SELECT g, g * 1.5 FROM generate_series(1, 3) AS g"),
             (QStringList{"1|1.5", "2|3.0", "3|4.5"}));

    // Walks RecordCount rows, so a failure can come from the count as well as from any row.
    const auto readAll = [&](const QString& query) {
        DbResultSet rows;
        rows.Open(query, session);
        for (int i = 0; i < rows.RecordCount(); ++i)
            rows.MoveNext();
    };
    // In the count, in the first row, and further in: never taken for the end of the rows.
    VERIFY_FAILS_WITH(readAll("SELECT g FROM generate_series(1, 5) AS g WHERE 1 / (g - 3) > 0"), "division by zero");
    // Fails on the very first row.
    VERIFY_FAILS_WITH(readAll("SELECT 1 / (g - 1) FROM generate_series(1, 5) AS g"), "division by zero");
    // Fails on the fourth row, in the second fetch of two, after two rows were read.
    VERIFY_FAILS_WITH(readAll("SELECT 1 / (g - 4) FROM generate_series(1, 5) AS g"), "division by zero");

    // Cancel reaches a statement under way from another thread, as it does from the Cancel button.
    const std::function<void()> interrupt = session.interrupter();
    QVERIFY(interrupt);
    std::thread canceller([&] {
        // Waits 300 ms so the statement is under way, then calls the interrupter from this other
        // thread.
        QThread::msleep(300);
        interrupt();
    });
    QElapsedTimer clock;
    clock.start();
    const QString failure = FailureOf([&] { session.Execute("DO $$BEGIN PERFORM pg_sleep(10); END$$"); });
    // Joined before the checks, so the thread never outlives the test.
    canceller.join();
    QVERIFY2(failure.contains("cancel"), qPrintable(failure));
    // Well under the statement's 10 seconds, so the cancel stopped it rather than the sleep
    // ending.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));

    // A whole run with those settings: numbers of different scales as one.
    session.Execute("CREATE TABLE src (id integer, n numeric, f double precision)");
    session.Execute("INSERT INTO src VALUES (1, 1.0, 0.5), (2, 1.00, 0.5), (3, 2, 0.5)");
    // The same fetch settings carry a whole run.
    const TrappedRun run = runOver(odbc, "src", {"n", "f"}, "src2");
    QCOMPARE(run.descriptions, QStringList{});
    QVERIFY(run.result.completed);
    // 1.0 and 1.00 are equal numerics with the same f, so id 2 is removed; id 3 differs in n.
    QCOMPARE(SessionRows(session, "SELECT id FROM src2"), (QStringList{"1", "3"}));
}

// A main without a GUI application object, running every TestOdbc slot.
QTEST_GUILESS_MAIN(TestOdbc)
#include "tst_odbc.moc"
