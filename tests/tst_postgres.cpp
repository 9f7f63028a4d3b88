/*
 * Runs the deduplicating copy and its database layer against a live PostgreSQL server. It covers
 * sessions, table and column lists, result sets read counted or once, and whole runs by three
 * ways: the client plan (ctid in one snapshot), the server plan and the sequence-numbered copy.
 * Results are checked against a reference rule, against the server's own GROUP BY answer, or
 * against a source that must stay unchanged. File-scope helpers build direct and ODBC settings,
 * start a run and log its trapped reports, and give the shared definition checks a probe over the
 * server's catalogue. Every test that needs the server calls REQUIRE_SERVER first, and init
 * empties the test schema before each test when a server is configured.
 */
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "core/canceltoken.h"
#include "core/errortrap.h"
#include "core/settingsstore.h"
#include "db/dberror.h"
#include "db/dbresultset.h"
#include "db/dbroutines.h"
#include "engine/backgroundrun.h"
#include "engine/dedupcopy.h"
#include "pages/form1.h"
#include "pages/form2.h"
#include "pages/form3.h"
#include "pages/form4.h"
#include "reference.h"
#include "shell/wizard.h"
#include "testsupport.h"

// The server tests run against the private server that scripts/test.sh starts. By hand, without one,
// they are skipped; under CI they must not be.
namespace {

// Every helper here and every test reads the server through this one function, so the ODBC
// settings and the definition probe always point at the same database, user and password.
ConnectionSettings serverSettings()
{
    return PostgresTestSettings();
}

// Opens a session on the test server; the caller has checked that one is configured.
DbSession openServer()
{
    // Each call opens a separate connection that the caller owns. Tests use one session for setup
    // and checks while the run opens its own.
    DbSession session;
    // A failure to open is not caught here; it leaves this function to the caller. The probe's
    // execute lambda relies on that by calling this inside its try block.
    session.Open(BuildConnectionString(serverSettings()));
    return session;
}

// The same server through unixODBC and its PostgreSQL driver. UseDeclareFetch makes the driver fetch rows a
// few at a time, so a failure can come in mid-read.
ConnectionSettings odbcSettings()
{
    const QUrl url(serverSettings().sid);
    // User and password are copied unchanged; only sid is replaced, which is how the ODBC way is
    // told apart from the direct one in everyTypeAgreesOnEveryPlan.
    ConnectionSettings odbc = serverSettings();
    odbc.sid =
        QStringLiteral("odbc:DRIVER={PostgreSQL Unicode};SERVER=%1;PORT=%2;DATABASE=%3;UseDeclareFetch=1;Fetch=2")
            .arg(url.host(), QString::number(url.port()), url.path().mid(1));
    return odbc;
}

// The sequence-numbered plan, which the server runs when asked (Oracle's own).
const std::optional<RowNumbering> kSequencePlan = RowNumbering::SequenceWhileCopying;

// By default a run has no numbered copy (empty numbering) and uses the client plan; a progress
// callback, when given, is handed to RunDedup unchanged.
TrappedRun runOn(const QString& table, const QStringList& columns, const QString& newName, bool listed,
                 const DedupProgressFn& progress = {}, std::optional<RowNumbering> numbering = {},
                 RunPlan plan = RunPlan::Client)
{
    // Aggregate order is settings, table, key columns, new table name and the listed flag, the
    // same order the tests use when they build a request by hand.
    DedupRequest request{serverSettings(), table, columns, newName, listed};
    request.numbering = numbering;
    request.plan = plan;
    // The returned run carries the result and the trapped reports; lines and descriptions are
    // parallel lists, indexed alike.
    TrappedRun run = RunDedup(request, progress);
    // Each trapped report is printed as a warning before returning, so a failed comparison of
    // run.lines still shows in the test output what was reported.
    for (qsizetype i = 0; i < run.lines.size(); ++i)
        qWarning("line %d: %s", run.lines[i], qPrintable(run.descriptions[i]));
    return run;
}

// The server's way for the tests of the kept definition: the columns (type, NOT NULL, collation, default,
// generated, identity), the constraints and the indexes as the server writes them.
DefinitionProbe serverProbe()
{
    // Returns an empty string when the statement succeeds, otherwise the error's description
    // followed by a space. A fresh session is opened for each statement, so a failing one leaves
    // nothing behind for the next.
    const auto execute = [](const QString& statement) {
        QString failure;
        try {
            DbSession session = openServer();
            session.Execute(statement);
        } catch (const DbError& error) {
            failure = error.description() + u' ';
        }
        return failure;
    };
    // Gathers the table's definition in three sorted groups (columns in attnum order, constraints
    // by type and text, index definitions), one text row each, so two tables can be compared as
    // plain lists.
    const auto definition = [](const QString& table) {
        DbSession session = openServer();
        // The quoted name cast to regclass makes the server resolve it through the search path to
        // the table's oid, which all three queries filter on.
        const QString oid = SqlDialect::quoteLiteral(table) + "::regclass";
        QStringList lines = SessionRows(
            session, "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), a.attnotnull, co.collname, "
                     "pg_catalog.pg_get_expr(d.adbin, d.adrelid), a.attgenerated, a.attidentity FROM "
                     "pg_catalog.pg_attribute AS a LEFT JOIN pg_catalog.pg_collation AS co ON co.oid = a.attcollation "
                     "LEFT JOIN pg_catalog.pg_attrdef AS d ON d.adrelid = a.attrelid AND d.adnum = a.attnum WHERE "
                     "a.attrelid = " +
                         oid + " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum");
        // Ordering by type and then by the constraint's text makes the list independent of the
        // order in which the constraints were created.
        lines +=
            SessionRows(session, "SELECT contype, pg_catalog.pg_get_constraintdef(oid) FROM pg_catalog.pg_constraint "
                                 "WHERE conrelid = " +
                                     oid + " ORDER BY 1, 2");
        lines += SessionRows(session, "SELECT pg_catalog.pg_get_indexdef(indexrelid) FROM pg_catalog.pg_index WHERE "
                                      "indrelid = " +
                                          oid + " ORDER BY 1");
        // Every occurrence of the table's name, even inside a longer word, becomes items. A copy
        // and its source then compare equal: for example, "CREATE UNIQUE INDEX dedup_pkey ON
        // s.dedup" reads "CREATE UNIQUE INDEX items_pkey ON s.items".
        lines.replaceInStrings(table, QStringLiteral("items"));
        return lines;
    };
    // The probe's fields are the settings, the statement runner, a general query returning joined
    // rows, and the definition reader, each opening its own session.
    return {serverSettings(), execute,
            [](const QString& query) {
                // Any query the shared checks need is answered on a new connection, independent of
                // sessions the checks may hold.
                DbSession session = openServer();
                return SessionRows(session, query);
            },
            definition};
}

} // namespace

// The only test slot without this is incompleteAddressFailsBeforeConnecting, which never reaches a
// server.
#define REQUIRE_SERVER() REQUIRE_POSTGRES_SERVER()

// Qt Test runs the private slots in declaration order, calls init before every test function, and
// feeds each name_data slot's rows to the slot of the same name without the suffix.
class TestPostgres : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanupTestCase();
    void incompleteAddressFailsBeforeConnecting();
    void openAndTestConnection();
    void wrongPasswordGivesTheServersReason();
    void tableListHoldsTheCurrentSchemaOnly();
    void resultSetCountsAndReadsNulls();
    void readOnceGivesTextFormsAndYieldsToOtherStatements();
    void dropSequenceToleratesMissingAndDropsExisting();
    void columnListFollowsTheTableOfTheCurrentSchema();
    void wholeRuns_data();
    void wholeRuns();
    void tableOfANamedSchemaIsTheOneRead_data();
    void tableOfANamedSchemaIsTheOneRead();
    void secondRunReplacesTheTableAndFindsTheSequenceLeftBehind();
    void chosenNameWithDoubleQuoteStopsTheRun();
    void manyDuplicatesAgreeWithTheServersOwnAnswer();
    void failingDeletionStopsTheRunAfterOneReport();
    void refusalsComeBeforeAnythingIsMade();
    void agreesWithTheEqualityRule();
    void optionsAgreeWithTheReference_data();
    void optionsAgreeWithTheReference();
    void everyTypeAgreesOnEveryPlan_data();
    void everyTypeAgreesOnEveryPlan();
    void foldingExceptionsAreMappedOnTheServer_data();
    void foldingExceptionsAreMappedOnTheServer();
    void lettersTheServerFoldsOtherwiseAreMappedOrLeftToTheClient_data();
    void lettersTheServerFoldsOtherwiseAreMappedOrLeftToTheClient();
    void cancelInEachStageLeavesNothing_data();
    void cancelInEachStageLeavesNothing();
    void lockOfAnotherSessionIsShownAndCancelEndsTheWait();
    void twoRunsAtOnceBothSucceed();
    void noWriterGetsBetweenTheKeyReadAndTheCopy();
    void testConnectionButtonGivesTheServersReason();
    void wizardGoesThroughEveryPage();
    void dryRunListsTheStatementsTheRunSends_data();
    void dryRunListsTheStatementsTheRunSends();
    void keepsTheDefinitionOrCleansInPlace_data();
    void keepsTheDefinitionOrCleansInPlace();
    void inPlaceIsRefusedWhereADeleteReachesFurther_data();
    void inPlaceIsRefusedWhereADeleteReachesFurther();

private:
    // Kept private so Qt Test does not run it as a test; init and
    // noWriterGetsBetweenTheKeyReadAndTheCopy call it.
    void resetSchema();
};

// Every server test starts from an empty schema named after the test role, which is the current schema
// of its sessions.
void TestPostgres::init()
{
    // Without a configured server, init does nothing, and each server test then meets
    // REQUIRE_SERVER on its own.
    if (PostgresTestServerConfigured())
        resetSchema();
}

void TestPostgres::cleanupTestCase()
{
    // Runs once after the last test; the schema is reset with false here, where init's call uses
    // the default argument.
    ResetPostgresTestSchema(false);
}

void TestPostgres::resetSchema()
{
    // The test schema is reset first, and its sessions' current schema comes back empty.
    ResetPostgresTestSchema();
    // Tests create these three tables in public, outside the schema that is reset, so they are
    // dropped by name. A leftover would make a later CREATE TABLE public.... fail.
    DbSession session = openServer();
    session.Execute("DROP TABLE IF EXISTS public.public_only");
    session.Execute("DROP TABLE IF EXISTS public.named_src");
    // The quotes keep the capital O; a bare Orders would fold to orders and miss the table.
    session.Execute("DROP TABLE IF EXISTS public.\"Orders\"");
}

void TestPostgres::incompleteAddressFailsBeforeConnecting()
{
    DbSession session;
    // The URL has no database path, so Open must fail with a message naming the expected form,
    // without reaching port 1 on the local host.
    VERIFY_FAILS_WITH(session.Open(BuildConnectionString({"postgresql://127.0.0.1:1/", "u", "p"})),
                      "postgresql://host:port/database");
    // A failed Open leaves the session closed, not half open.
    QVERIFY(!session.isOpen());
}

void TestPostgres::openAndTestConnection()
{
    REQUIRE_SERVER();
    // TestConnection reports success as a plain bool; the session opened after it must say it is
    // PostgreSQL and run as the configured user.
    QVERIFY(TestConnection(serverSettings()));
    DbSession session = openServer();
    QCOMPARE(session.dialect().engine(), DbEngine::PostgreSql);
    QCOMPARE(SessionColumn(session, "SELECT current_user"), QStringList{serverSettings().user});
}

void TestPostgres::wrongPasswordGivesTheServersReason()
{
    REQUIRE_SERVER();
    ConnectionSettings wrong = serverSettings();
    // Appending to the configured password keeps host, user and database right, so the only cause
    // of failure is authentication.
    wrong.password += "-wrong";
    QVERIFY(!TestConnection(wrong));
    DbSession session;
    // The server's own wording must reach the caller through the failure, not just a generic
    // connection error.
    VERIFY_FAILS_WITH(session.Open(BuildConnectionString(wrong)), "password authentication failed");
    QVERIFY(!session.isOpen());
}

void TestPostgres::tableListHoldsTheCurrentSchemaOnly()
{
    REQUIRE_SERVER();
    DbSession session = openServer();
    session.Execute("CREATE TABLE plain_one (a integer)");
    session.Execute("CREATE TABLE \"MixedCase Tbl\" (a integer)");
    // The unquoted name folds to mixedbare on the server, while the quoted one keeps its case and
    // blank.
    session.Execute("CREATE TABLE MixedBare (a integer)");
    // This table sits in public, not in the current schema, so the list must leave it out.
    session.Execute("CREATE TABLE public.public_only (a integer)");

    // The expected list is the three tables of the current schema, with mixedbare in its folded
    // form.
    const QStringList tables = SessionColumn(session, session.dialect().tableList());
    // The catalogue's order is whatever the server returns; compare as sets.
    QCOMPARE(QSet<QString>(tables.begin(), tables.end()), (QSet<QString>{"plain_one", "MixedCase Tbl", "mixedbare"}));
    // The set comparison would hide a name listed twice; the count rules that out.
    QCOMPARE(tables.size(), 3);

    // A listed name, quoted, reaches its table again, case and blank included.
    const QString quoted = session.dialect().quoteIdentifier("MixedCase Tbl");
    // quoteIdentifier must keep the capitals and the blank, or the INSERT would name a table that
    // does not exist.
    session.Execute("INSERT INTO " + quoted + " VALUES (7)");
    QCOMPARE(SessionColumn(session, "SELECT a FROM " + quoted), QStringList{"7"});
}

void TestPostgres::resultSetCountsAndReadsNulls()
{
    REQUIRE_SERVER();
    DbSession session = openServer();
    session.Execute("CREATE TABLE people (id integer, name text, city text)");
    // The rows hold a real name, a NULL and an empty text, so the two kinds of nothing can be told
    // apart when read back.
    session.Execute("INSERT INTO people VALUES (1, 'Ann', 'Oslo'), (2, NULL, ''), (3, 'Bo', NULL)");

    DbResultSet rows;
    // Opened without setReadOnce, so the set is counted first: RecordCount gives 3 before any row
    // is moved over.
    rows.Open("SELECT id, name, city FROM people ORDER BY id", session);
    QCOMPARE(rows.RecordCount(), 3);
    QCOMPARE(rows.Fields().count(), 3);
    QCOMPARE(rows.Fields(1).Value().toString(), QString("Ann"));
    rows.MoveNext();
    // Row 2's name was inserted as NULL and must read as a null value; its city, the empty text,
    // must not.
    QVERIFY(rows.Fields(1).Value().isNull());
    QVERIFY(!rows.Fields(2).Value().isNull());
    QCOMPARE(rows.Fields(2).Value().toString(), QString(""));
    rows.MoveNext();
    QVERIFY(rows.Fields(2).Value().isNull());
    rows.MoveNext();
    // Three MoveNext calls after the first row leave the set past its end.
    QVERIFY(rows.Eof());

    DbResultSet none;
    // A query that matches no rows gives a count of 0 and is at its end right after Open.
    none.Open("SELECT id FROM people WHERE id > 10", session);
    QCOMPARE(none.RecordCount(), 0);
    QVERIFY(none.Eof());
}

void TestPostgres::readOnceGivesTextFormsAndYieldsToOtherStatements()
{
    REQUIRE_SERVER();
    DbSession session = openServer();
    session.Execute("CREATE TABLE v (id bigint, r double precision, n numeric, t text)");
    session.Execute("INSERT INTO v VALUES (1, 0.1, 12345678901234567890.5, 'Ä b'), (2, NULL, NULL, ''), "
                    "(3, 0.30000000000000004, 12345678901234567890.4, NULL)");

    DbResultSet rows;
    rows.setReadOnce(true);
    rows.Open("SELECT id, r, n, t FROM v ORDER BY id", session);
    // A read-once set is not counted in advance and gives -1.
    QCOMPARE(rows.RecordCount(), -1); // read once: not counted first
    QCOMPARE(rows.Fields().count(), 4);
    // A bigint column comes back as a 64-bit integer variant, not a double or a text.
    QCOMPARE(rows.Fields(0).Value().typeId(), int(QMetaType::LongLong));
    using Kind = StoredValue::Kind;
    // Stored exposes each value's kind with its raw bytes or real; column 3 is the text 'Ä b',
    // read as UTF-8.
    QCOMPARE(rows.Stored(3).kind, Kind::Text);
    QCOMPARE(QString::fromUtf8(rows.Stored(3).bytes), QString("Ä b"));
    QCOMPARE(rows.Stored(1).kind, Kind::Real);
    QCOMPARE(rows.Stored(1).real, 0.1);
    QStringList numbers;
    for (; !rows.Eof(); rows.MoveNext()) {
        // Null is null; the empty text is an empty text.
        QCOMPARE(rows.Stored(3).kind == Kind::Null, rows.Fields(3).Value().isNull());
        const StoredValue n = rows.Stored(2);
        // Numerics arrive as their decimal text, so all 20 integer digits and the fraction
        // survive: 12345678901234567890.5 and .4 stay apart.
        numbers << (n.kind == Kind::Decimal ? QString::fromUtf8(n.bytes) : QString("<null>"));
        if (rows.Fields(0).Value().toLongLong() == 3)
            QCOMPARE(rows.Stored(1).real, 0.30000000000000004); // exact, not rounded to 0.3
    }
    QCOMPARE(numbers, QStringList({"12345678901234567890.5", "<null>", "12345678901234567890.4"}));
    rows.Close();

    // A read left half-way gives the connection up to the next statement, and says so when read again.
    DbResultSet half;
    half.setReadOnce(true);
    // 100000 rows from generate_series are read once, and only the first row is taken before
    // another statement runs on the same session.
    half.Open("SELECT g FROM generate_series(1, 100000) AS g", session);
    QCOMPARE(half.Fields(0).Value().toLongLong(), 1LL);
    QCOMPARE(SessionColumn(session, "SELECT count(*) FROM v"), QStringList({"3"}));
    // After the count query took the connection, moving the half-read set on must throw DbError
    // rather than return wrong rows.
    QVERIFY_THROWS_EXCEPTION(DbError, half.MoveNext());
    half.Close();

    // A failure while reading is the server's, and the connection stays usable.
    DbResultSet failing;
    failing.setReadOnce(true);
    const auto readAll = [&] {
        // The integer division gives 0 for g = 1 and -1 for g = 2, then fails on division by zero
        // at g = 3, two rows into the read.
        failing.Open("SELECT 1 / (g - 3) FROM generate_series(1, 5) AS g", session);
        while (!failing.Eof())
            failing.MoveNext();
    };
    QVERIFY_THROWS_EXCEPTION(DbError, readAll());
    // The same session still answers a later statement after the failed read.
    QCOMPARE(SessionColumn(session, "SELECT count(*) FROM v"), QStringList({"3"}));
}

void TestPostgres::dropSequenceToleratesMissingAndDropsExisting()
{
    REQUIRE_SERVER();
    // A sequence that does not exist must not make DropSequence throw; if it did, the test would
    // fail here.
    DropSequence(serverSettings(), "verallion_no_such_seq");

    DbSession session = openServer();
    // A bare name folds to lower case both when the sequence is made and when it is dropped.
    session.Execute("CREATE SEQUENCE VerallionSeq");
    // The catalogue lookup uses the folded name verallionseq, the name the unquoted CREATE made.
    const QString lookup = "SELECT relname FROM pg_catalog.pg_class WHERE relkind = 'S' AND relname = 'verallionseq'";
    QCOMPARE(SessionColumn(session, lookup).size(), 1);
    // Called with the mixed-case name, DropSequence must still reach the sequence that was folded
    // to lower case.
    DropSequence(serverSettings(), "VerallionSeq");
    QCOMPARE(SessionColumn(session, lookup).size(), 0);

    // A failed statement must not spoil the connection for the ones after it.
    QVERIFY_THROWS_EXCEPTION(DbError, session.Execute("DROP SEQUENCE verallion_no_such_seq"));
    QCOMPARE(SessionColumn(session, "SELECT 1"), QStringList{"1"});
}

void TestPostgres::columnListFollowsTheTableOfTheCurrentSchema()
{
    REQUIRE_SERVER();
    DbSession session = openServer();
    // The column gone is dropped after creation. It stays in the catalogue as a dropped attribute,
    // and the column list must skip it.
    session.Execute("CREATE TABLE \"Orders\" (\"Zeta\" integer, gone integer, \"it's\" text, alpha text)");
    session.Execute("ALTER TABLE \"Orders\" DROP COLUMN gone");
    // A table of the same quoted name in public must not be read; the current schema's one has
    // precedence.
    session.Execute("CREATE TABLE public.\"Orders\" (other_schema integer)");
    session.Execute("INSERT INTO \"Orders\" VALUES (1, 'x', 'y')");
    const SqlDialect& dialect = session.dialect();
    // Columns come in table order, with case and the quote in it's kept as written.
    QCOMPARE(SessionColumn(session, dialect.columnList("Orders")), (QStringList{"Zeta", "it's", "alpha"}));
    // Matching is exact: the lower-case name finds no table, because the table's name has a
    // capital O.
    QCOMPARE(SessionColumn(session, dialect.columnList("orders")), QStringList{});
    // The preview joins a row's values with | and reads only the current schema's table, which
    // holds the one inserted row.
    QCOMPARE(SessionRows(session, dialect.preview("Orders")), QStringList{"1|x|y"});
    // Dropped here as well as in resetSchema, so the public table does not outlive this test.
    session.Execute("DROP TABLE public.\"Orders\"");
}

void TestPostgres::wholeRuns_data()
{
    // The rows (setup statements, table, key columns, expected rows) are shared with the other
    // engines' tests; only the PostgreSQL ones are added here.
    AddWholeRunRows(DbEngine::PostgreSql);
}

void TestPostgres::wholeRuns()
{
    REQUIRE_SERVER();
    QFETCH(QStringList, setup);
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, expected);
    DbSession session = openServer();
    for (const QString& statement : setup)
        session.Execute(statement);
    // The quoted source name is used both to snapshot its rows before the runs and to show
    // afterwards that no run changed them.
    const QString source = session.dialect().quoteTable(session.table(table));
    const QStringList before = SessionRows(session, "SELECT * FROM " + source);

    // By ctid in one snapshot (the server's own way), numbered from a sequence, and found by the server.
    struct Way
    {
        const char* suffix;
        std::optional<RowNumbering> numbering;
        RunPlan plan;
    };
    // Each way writes its own copy, named after the table with suffix 2, 3 or 4, so the three
    // results sit side by side.
    for (const Way& way :
         {Way{"2", {}, RunPlan::Client}, Way{"3", kSequencePlan, RunPlan::Client}, Way{"4", {}, RunPlan::Server}}) {
        const QString newName = table + way.suffix;
        const TrappedRun run = runOn(table, columns, newName, false, {}, way.numbering, way.plan);
        QCOMPARE(run.lines, QList<int>{});
        QVERIFY(run.result.completed);
        // For example, a source of 5 rows with 3 expected gives rowsRead 5, duplicatesRemoved 2
        // and rowsInNewTable 3.
        QCOMPARE(run.result.rowsRead, qint64(before.size()));
        QCOMPARE(run.result.duplicatesRemoved, qint64(before.size() - expected.size()));
        QCOMPARE(run.result.rowsInNewTable, qint64(expected.size()));
        // The result's rows set holds the new table's rows and is counted, matching the expected
        // length.
        QCOMPARE(run.result.rows.RecordCount(), expected.size());

        // Stored order: the rows kept are in the order the chosen table had them.
        const QString copy = session.dialect().quoteTable(session.table(newName));
        QCOMPARE(SessionRows(session, "SELECT * FROM " + copy), expected);
        // The copy has the source's columns in the same order, checked through the dialect's own
        // column list.
        QCOMPARE(SessionColumn(session, session.dialect().columnList(newName)),
                 SessionColumn(session, session.dialect().columnList(table)));
        QCOMPARE(SessionRows(session, "SELECT * FROM " + source), before);
    }
    // Only the sequence is left behind, for the next sequence-numbered run to drop; the index went with the
    // column, the rows set aside with the snapshot.
    QCOMPARE(
        SessionColumn(session, "SELECT relname FROM pg_catalog.pg_class WHERE (relname LIKE 'temp_%' OR relname LIKE "
                               "'verallion%') AND relname NOT LIKE " +
                                   SqlDialect::quoteLiteral(table + "%")),
        QStringList{"temp_seq_created_by_tolvenkaris"});
}

void TestPostgres::tableOfANamedSchemaIsTheOneRead_data()
{
    // The plan is passed as an int and cast back with RunPlan(plan) in the test.
    QTest::addColumn<int>("plan");
    QTest::newRow("by ctid") << int(RunPlan::Client);
    QTest::newRow("found by the server") << int(RunPlan::Server);
}

// A table of another schema than the listed one, named like one of the listed schema: the one named is read,
// and the new table is made in the user's own schema.
void TestPostgres::tableOfANamedSchemaIsTheOneRead()
{
    REQUIRE_SERVER();
    QFETCH(int, plan);
    DbSession session = openServer();
    // The public table has two rows with key a and one with b; the own-schema table of the same
    // name holds a single unrelated row.
    session.Execute("CREATE TABLE public.named_src (id integer, k text)");
    session.Execute("INSERT INTO public.named_src VALUES (1,'a'),(2,'a'),(3,'b')");
    session.Execute("CREATE TABLE named_src (id integer, k text)");
    session.Execute("INSERT INTO named_src VALUES (7,'x')");
    DedupRequest request{serverSettings(), "named_src", {"k"}, "named_clean", false};
    // schema names the table's schema explicitly, so the run must read public.named_src, not the
    // current schema's table.
    request.schema = "public";
    request.plan = RunPlan(plan);
    const TrappedRun run = RunDedup(request);
    QVERIFY2(run.result.completed, qPrintable(run.descriptions.join(u'\n')));
    // named_clean is read without a schema, so finding it shows the copy was made in the current
    // schema. It keeps id 1 for key a (id 2 is its repeat) and id 3 for b.
    QCOMPARE(SessionRows(session, "SELECT * FROM named_clean"), (QStringList{"1|a", "3|b"}));
    // The own-schema table of the same name is untouched by the run.
    QCOMPARE(SessionRows(session, "SELECT * FROM named_src"), QStringList{"7|x"});
}

void TestPostgres::secondRunReplacesTheTableAndFindsTheSequenceLeftBehind()
{
    REQUIRE_SERVER();
    DbSession session = openServer();
    session.Execute("CREATE TABLE src (id integer, k text)");
    session.Execute("INSERT INTO src VALUES (1,'A'),(2,'B'),(3,'A')");
    // src2 exists with an unrelated column, and the run is listed, so the run must replace src2
    // whole rather than append to it.
    session.Execute("CREATE TABLE src2 (unrelated text)");
    session.Execute("INSERT INTO src2 VALUES ('old')");

    // Keys A, B, A keep ids 1 and 2; id 3 repeats A.
    TrappedRun first = runOn("src", {"k"}, "src2", true, {}, kSequencePlan);
    QCOMPARE(first.lines, QList<int>{});
    QVERIFY(first.result.completed);
    // The result's rows are closed before the second run replaces src2.
    first.result.rows.Close();
    QCOMPARE(SessionRows(session, "SELECT * FROM src2"), (QStringList{"1|A", "2|B"}));

    // The sequence of the first run is still there; the second run drops it and numbers from 1 again.
    QCOMPARE(SessionColumn(session, "SELECT COUNT(*) FROM pg_catalog.pg_class WHERE relkind = 'S' AND "
                                    "relname = 'temp_seq_created_by_tolvenkaris'"),
             QStringList{"1"});
    session.Execute("INSERT INTO src VALUES (4,'B'),(5,'C')");
    // With 4|B and 5|C added, the keys run A, B, A, B, C, so ids 1, 2 and 5 are kept.
    const TrappedRun second = runOn("src", {"k"}, "src2", true, {}, kSequencePlan);
    QCOMPARE(second.lines, QList<int>{});
    QVERIFY(second.result.completed);
    QCOMPARE(SessionRows(session, "SELECT * FROM src2"), (QStringList{"1|A", "2|B", "5|C"}));
    // Neither run touched the source, which now holds all five rows.
    QCOMPARE(SessionRows(session, "SELECT * FROM src"), (QStringList{"1|A", "2|B", "3|A", "4|B", "5|C"}));
}

// PostgreSQL allows a double quote in a table name; no statement can name such a table safely here.
void TestPostgres::chosenNameWithDoubleQuoteStopsTheRun()
{
    REQUIRE_SERVER();
    DbSession session = openServer();
    // Inside a quoted identifier a doubled double quote stands for one, so the table's name is:
    // say "hi".
    session.Execute("CREATE TABLE \"say \"\"hi\"\"\" (k text)");
    session.Execute("INSERT INTO \"say \"\"hi\"\"\" VALUES ('a'), ('a')");

    // Refused when its columns are read, before anything is made.
    const TrappedRun run = runOn("say \"hi\"", {"k"}, "copied", false);
    // Exactly one report is trapped, and the run neither completes nor makes a table.
    QCOMPARE(run.lines, QList<int>{118});
    QVERIFY(!run.result.completed);
    QVERIFY(!run.result.tableMade);
    // The source still has both rows and no table named copied exists, so nothing was made before
    // the refusal.
    QCOMPARE(SessionColumn(session, "SELECT COUNT(*) FROM \"say \"\"hi\"\"\""), QStringList{"2"});
    QCOMPARE(SessionColumn(session, "SELECT COUNT(*) FROM pg_catalog.pg_tables WHERE tablename = 'copied'"),
             QStringList{"0"});
}

void TestPostgres::manyDuplicatesAgreeWithTheServersOwnAnswer()
{
    REQUIRE_SERVER();
    DbSession session = openServer();
    // 400,000 rows over 100,000 keys (nulls among them): 300,000 rows left out, far more than any statement
    // could list.
    session.Execute("CREATE TABLE big (id integer, a text, b integer)");
    // For example, i = 1 gives a = k1, b = 1, and i = 100001 gives the same pair since 700007 %
    // 100000 % 3 = 1, so id 100001 is a repeat. A is NULL where i % 100000 is a multiple of 11.
    session.Execute("INSERT INTO big SELECT i, CASE WHEN i % 100000 % 11 = 0 THEN NULL ELSE 'k' || (i % 100000) END, "
                    "(i * 7) % 100000 % 3 FROM generate_series(1, 400000) AS i");
    // The server's own answer keeps the lowest id of each (a, b) group; GROUP BY puts all NULLs of
    // a in one group.
    const QStringList expected = SessionRows(
        session, "SELECT id, a, b FROM big WHERE id IN (SELECT MIN(id) FROM big GROUP BY a, b) ORDER BY id");
    for (const auto& [plan, name] :
         {std::pair{RunPlan::Client, "big_client"}, std::pair{RunPlan::Server, "big_server"}}) {
        // The log collects the statements sent while it exists, so each plan's statements are
        // measured apart.
        SqlLog log;
        const TrappedRun run = runOn("big", {"a", "b"}, name, false, {}, {}, plan);
        QCOMPARE(run.lines, QList<int>{});
        QVERIFY(run.result.completed);
        // 400000 rows minus the server's survivors gives the count each plan must report as
        // removed.
        QCOMPARE(run.result.duplicatesRemoved, qint64(400000 - expected.size()));
        QCOMPARE(SessionRows(session, QStringLiteral("SELECT * FROM %1").arg(name)), expected);
        qsizetype longest = 0;
        for (const QString& line : std::as_const(log.lines))
            longest = std::max(longest, line.size());
        // No statement may reach 2000 characters, so the 300000 removed rows are never listed in
        // SQL text.
        QVERIFY2(longest < 2000, qPrintable(QString::number(longest)));
    }
}

// The numbered copy's repeats are deleted by number; a failing deletion, like a failure before the
// deletions, is reported once and stops the run with the copy as far as it got.
void TestPostgres::failingDeletionStopsTheRunAfterOneReport()
{
    REQUIRE_SERVER();
    DbSession session = openServer();
    session.Execute("CREATE TABLE src (id integer, k text)");
    session.Execute("INSERT INTO src VALUES (1,'a'),(2,'a'),(3,'b')");
    // Throwing DbError from the progress callback at the chosen stage makes the failure arrive
    // exactly when the run reaches that stage.
    const auto failAt = [](DedupStage stage) {
        return [stage](const DedupProgress& progress) {
            if (progress.stage == stage)
                throw DbError(QStringLiteral("injected"));
        };
    };
    // One report for one cause: the run stops there, with the copy as far as it got.
    TrappedRun run = runOn("src", {"k"}, "n", false, failAt(DedupStage::Deleting), kSequencePlan);
    // Exactly one report is trapped for the failed deletion.
    QCOMPARE(run.lines, QList<int>{174});
    QVERIFY(!run.result.completed);
    QVERIFY(run.result.tableMade);
    // The result's rows are closed, since the run did not complete.
    QVERIFY(!run.result.rows.isOpen());
    // The copy was made and numbered but nothing was deleted, so it still holds all three rows;
    // the source is unchanged.
    QCOMPARE(SessionColumn(session, "SELECT count(*) FROM n"), QStringList{"3"});
    QCOMPARE(SessionRows(session, "SELECT * FROM src"), (QStringList{"1|a", "2|a", "3|b"}));

    // Failing at Searching stops the run earlier, after the copy is made but before any deletion.
    const TrappedRun stopped = runOn("src", {"k"}, "m", false, failAt(DedupStage::Searching), kSequencePlan);
    QCOMPARE(stopped.lines, QList<int>{146});
    QVERIFY(stopped.result.tableMade);
    QVERIFY(!stopped.result.completed);
    // The copy keeps the temporary numbering column, left as far as the run got.
    QVERIFY(SessionColumn(session, session.dialect().columnList("m")).contains(kTempColumnName));
    QCOMPARE(SessionColumn(session, "SELECT count(*) FROM m"), QStringList{"3"});
}

void TestPostgres::refusalsComeBeforeAnythingIsMade()
{
    REQUIRE_SERVER();
    DbSession session = openServer();
    // The user's column has the very name of the run's temporary column, so a sequence-numbered
    // run cannot tell the two apart and must refuse.
    session.Execute("CREATE TABLE src (id integer, \"TEMP_COLUMN_CREATED_BY_TOLVENKARIS\" integer, k text)");
    session.Execute("INSERT INTO src VALUES (1, 7, 'a'), (2, 7, 'a')");
    // 63 bytes is PostgreSQL's limit for an identifier; a longer name is cut to it.
    const QString longName(63, u'x');
    session.Execute("CREATE TABLE " + longName + " (k text)");

    // The copy would get the temporary column, and the user's column of that name would be taken for it.
    TrappedRun run = runOn("src", {"k"}, "n", false, {}, kSequencePlan);
    // A refusal is not a trapped report: run.lines stays empty while result.refused is set.
    QCOMPARE(run.lines, QList<int>{});
    QVERIFY(run.result.refused);
    QVERIFY2(run.result.refusal.contains("TEMP_COLUMN_CREATED_BY_TOLVENKARIS"), qPrintable(run.result.refusal));
    // The name proposed for a table of 63 bytes is one byte too long: cut short it would be the table's own.
    const QString proposed = longName + "2";
    // The check works on the dialect before any connection, so it is tested on its own first.
    QVERIFY(RefuseNewName(proposed, longName, DialectBeforeConnecting(serverSettings())).contains("63 bytes"));
    run = runOn(longName, {"k"}, proposed, false);
    QCOMPARE(run.lines, QList<int>{});
    QVERIFY2(run.result.refusal.contains("63 bytes"), qPrintable(run.result.refusal));
    // No temporary object was made by either refused run.
    QCOMPARE(SessionColumn(session, "SELECT relname FROM pg_catalog.pg_class WHERE relname LIKE 'temp_%'"),
             QStringList{});
    // Only src and the 63-character table exist, so neither refusal made a table.
    QCOMPARE(SessionColumn(session, session.dialect().tableList()).size(), 2);
}

// Random tables of every kind of value the run's columns hold, generated columns among them, checked
// against the equality rule written out on its own.
void TestPostgres::agreesWithTheEqualityRule()
{
    REQUIRE_SERVER();
    // Each column's SQL name, its kind for the reference, and the literals to draw from; g has
    // none because the server generates it.
    struct Column
    {
        const char* name;
        const char* kind;
        QStringList values;
    };
    const QList<Column> table = {
        {"i", "integer", {"NULL", "0", "1", "-1", "10000000000000000"}},
        {"n", "numeric", {"NULL", "1", "1.0", "1.00", "-0", "0", "0.1", "0.10", "10000000000000000", "'NaN'"}},
        {"f",
         "real",
         {"NULL", "0", "'-0'", "1", "1.5", "0.1", "0.30000000000000004", "0.3", "1e16", "'NaN'", "'Infinity'"}},
        {"t", "text", {"NULL", "''", "'a'", "'A'", "'a '", "' a'", "'1'", "'1.0'"}},
        {"b", "blob", {"NULL", "'\\x'", "'\\x61'", "'\\x6100'"}},
        {"g", "integer", {}},
    };
    DbSession session = openServer();
    // A fixed seed makes every round repeat the same tables and key choices.
    QRandomGenerator random(20261208);
    for (int round = 0; round < 25; ++round) {
        session.Execute("DROP TABLE IF EXISTS src, dedup");
        // g is generated as i * 2, so a key on g equals a key on i only where the generated values
        // agree.
        session.Execute("CREATE TABLE src (i bigint, n numeric, f double precision, t text, b bytea, "
                        "g bigint GENERATED ALWAYS AS (i * 2) STORED)");
        // 0 to 29 rows, so the empty table is among the cases.
        const int rows = int(random.bounded(0, 30));
        for (int r = 0; r < rows; ++r) {
            QStringList values;
            // Only the first five columns get values; g is left to the server.
            for (int c = 0; c < 5; ++c)
                values << table[c].values.at(int(random.bounded(qsizetype(table[c].values.size()))));
            session.Execute(QStringLiteral("INSERT INTO src (i, n, f, t, b) VALUES (%1)").arg(values.join(u',')));
        }
        QList<int> chosen{0, 1, 2, 3, 4, 5};
        std::shuffle(chosen.begin(), chosen.end(), random);
        // bounded(1, 7) gives 1 to 6, so between one key column and all six, g included.
        chosen.resize(int(random.bounded(1, 7)));
        QStringList columns;
        for (const int c : chosen)
            columns << table[c].name;

        QStringList kinds;
        for (const auto& column : table)
            kinds << column.kind;
        // Every column is read as text and tagged with its kind, so the reference compares the
        // values by their kind's rule.
        const auto typedRows = [&](const QString& name) {
            return TypedSessionRows(session, "SELECT i::text, n::text, f::text, t, b::text, g::text FROM " + name,
                                    kinds);
        };
        const QList<TypedRow> source = typedRows("src");
        QList<TypedRow> expected;
        // The reference gives the indexes of the rows it keeps, in source order.
        for (const int kept : ReferenceSurvivors(source, chosen))
            expected << source[kept];
        for (const RunPlan plan : {RunPlan::Client, RunPlan::Server}) {
            // The previous plan's copy is dropped, so each plan writes dedup from nothing.
            session.Execute("DROP TABLE IF EXISTS dedup");
            const TrappedRun run = runOn("src", columns, "dedup", false, {}, {}, plan);
            QVERIFY(run.result.completed);
            // The plan asked for is the plan that ran; neither plan falls back silently here.
            QCOMPARE(run.result.plan, plan);
            QVERIFY2(typedRows("dedup") == expected, qPrintable(QString(plan == RunPlan::Server ? "server" : "client") +
                                                                " plan, keys " + columns.join(u',')));
            // Reading the source again shows the run changed none of its rows.
            QVERIFY(typedRows("src") == source);
        }
    }
}

void TestPostgres::optionsAgreeWithTheReference_data()
{
    // The option rows are shared with the other engines' tests.
    AddOptionRows();
}

// Each plan (and the numbered copy) against the reference, with a table of the removed rows; the dry run
// first, which must leave no object behind.
void TestPostgres::optionsAgreeWithTheReference()
{
    REQUIRE_SERVER();
    // The option row is fetched with the column named o and the number 3, and gives the run's
    // options and the reference's settings together.
    const auto [options, reference] = FetchOptionRow(QStringLiteral("o"), 3);
    // Blanks, tab and line end, and letters with special case mappings (ß and ẞ, final sigma, long
    // s, the Kelvin-like K) make rules on case and blanks matter.
    const QStringList pool = {"NULL",     "''",        "'a'",      "'A'",   "' a'",  "E'\\ta\\n'",
                              "'Straße'", "'STRASSE'", "'STRAẞE'", "'ΣΑΣ'", "'σας'", "'σασ'",
                              "'ſ'",      "'s'",       "'K'",      "'k'",   "'1'"};
    DbSession session = openServer();
    const auto typedRows = [&](const QString& name) {
        return TypedSessionRows(session, "SELECT id::text, c1, c2, o::text FROM " + name,
                                {"integer", "text", "text", "integer"});
    };
    // Lists every relation of the current schema, so a table, sequence or index left by a dry run
    // would show up in the comparison.
    const QString objects = "SELECT relname FROM pg_catalog.pg_class WHERE relnamespace = "
                            "current_schema()::regnamespace ORDER BY relname";
    QRandomGenerator random(20261209);
    for (int round = 0; round < 8; ++round) {
        session.Execute("DROP TABLE IF EXISTS src, dedup, removed");
        session.Execute("CREATE TABLE src (id integer, c1 text, c2 varchar(20), o integer)");
        // Up to 39 rows, with c1 and c2 from the pool and o from NULL, 1 or 2.
        for (int r = 0, rows = int(random.bounded(0, 40)); r < rows; ++r)
            session.Execute(QStringLiteral("INSERT INTO src VALUES (%1, %2, %3, %4)")
                                .arg(QString::number(r), pool.at(int(random.bounded(qsizetype(pool.size())))),
                                     pool.at(int(random.bounded(qsizetype(pool.size())))),
                                     QStringList{"NULL", "1", "2"}.at(int(random.bounded(3)))));
        const QList<TypedRow> source = typedRows("src");
        // Keys are columns 1 and 2 (c1 and c2); the reference gives the kept rows, the removed
        // rows and the count of groups with repeats.
        const ReferenceOutcome expected = ReferenceRun(source, {1, 2}, reference);
        const std::pair<RunPlan, std::optional<RowNumbering>> ways[] = {
            {RunPlan::Client, {}}, {RunPlan::Server, {}}, {RunPlan::Client, RowNumbering::SequenceWhileCopying}};
        for (const auto& [plan, numbering] : ways) {
            const QString way = QStringLiteral("plan %1, numbered copy %2").arg(int(plan)).arg(numbering.has_value());
            session.Execute("DROP TABLE IF EXISTS dedup, removed");
            const QStringList before = SessionColumn(session, objects);
            DedupRequest request{serverSettings(), "src", {"c1", "c2"}, "dedup", false};
            request.plan = plan;
            request.numbering = numbering;
            request.options = options;
            // The dry run goes first with the same request. It must complete, report the
            // reference's counts, and leave the schema's objects as they were.
            request.options.dryRun = true;
            const TrappedRun preview = RunDedup(request);
            QVERIFY2(preview.result.completed, qPrintable(preview.descriptions.join(u'\n')));
            QCOMPARE(SessionColumn(session, objects), before);
            QCOMPARE(preview.result.duplicatesRemoved, qint64(expected.removed.size()));
            QCOMPARE(preview.result.groupsWithRepeats, expected.groupsWithRepeats);

            request.options.dryRun = false;
            // The real run also writes the removed rows to a table of their own, which is checked
            // against the reference's removed list.
            request.options.removedTo = QStringLiteral("removed");
            TrappedRun run = RunDedup(request);
            QVERIFY2(run.result.completed, qPrintable(run.descriptions.join(u'\n')));
            QCOMPARE(run.result.plan, plan);
            // The result's rows are closed before dedup is read back through another session.
            run.result.rows.Close();
            QVERIFY2(typedRows("dedup") == RowsAt(source, expected.kept), qPrintable(way + ", kept rows"));
            QVERIFY2(typedRows("removed") == RowsAt(source, expected.removed), qPrintable(way + ", removed rows"));
            QVERIFY(typedRows("src") == source);
        }
    }
}

namespace {

// A type of column for the plans to agree on: its name, the statements that make it (split at "; "), the
// reference's kind of its values (read as their text form, a fixed-length text with its padding) and literals
// besides NULL (split at " | "): the empty and blank values where the type has them, and values that only one
// rule or another takes for equal. Extensions live in public, which the schema of each test leaves in place.
struct TypeCase
{
    const char* label;
    const char* setup;
    const char* type;
    // The kinds used below are padded, text, integer, numeric, real, blob and other.
    const char* kind;
    const char* literals;
};

const QList<TypeCase>& typeCases()
{
    // Built once, on the first call, and shared by the data function.
    static const QList<TypeCase> cases = {
        {"char(n)", "", "char(3)", "padded", "'' | ' ' | '   ' | 'a' | 'a  ' | ' a' | 'A' | E'a\\t' | 'İ' | 'i̇'"},
        {"varchar", "", "varchar(5)", "text", "'' | ' ' | 'a' | 'a ' | 'A' | ' a' | 'ß' | 'SS' | 'ss'"},
        {"text", "", "text", "text",
         "'' | ' ' | 'a' | 'A' | ' a' | 'a ' | E'a\\t' | 'İ' | 'i̇' | 'i' | 'ß' | 'SS' | 'ss' | 'ẞ' | 'ΣΑΣ' | 'σας'"},
        {"name", "", "name", "text", "'' | 'a' | 'A' | ' a'"},
        {"\"char\"", "", "\"char\"", "text", "'' | ' ' | 'a' | 'A' | '\\300'"},
        {"citext", "CREATE EXTENSION IF NOT EXISTS citext SCHEMA public", "citext", "text",
         "'' | ' ' | 'a' | 'A' | ' a' | 'İ' | 'i̇'"},
        {"domain over char(n)", "CREATE DOMAIN padded AS char(4)", "padded", "padded", "'' | '  ' | 'a' | 'A' | 'a '"},
        {"domain over a domain over varchar", "CREATE DOMAIN short AS varchar(9); CREATE DOMAIN shorter AS short",
         "shorter", "text", "'' | ' ' | 'x' | 'X'"},
        {"smallint", "", "smallint", "integer", "0 | -0 | 1 | -1 | 32767"},
        {"integer", "", "integer", "integer", "0 | 1 | -1 | 2147483647"},
        {"bigint", "", "bigint", "integer", "0 | 1 | -1 | 9223372036854775807"},
        {"oid", "", "oid", "integer", "0 | 1 | 4294967295"},
        {"numeric", "", "numeric", "numeric",
         "1 | 1.0 | 1.00 | 0 | -0 | 0.1 | 0.10 | 'NaN' | 'Infinity' | '-Infinity' | 12345678901234567890.5"},
        {"real", "", "real", "real", "0 | '-0' | 1 | 0.1 | 1e16 | 'NaN' | 'Infinity' | '-Infinity'"},
        {"double precision", "", "double precision", "real",
         "0 | '-0' | 0.1 | 0.30000000000000004 | 0.3 | 'NaN' | '-Infinity'"},
        {"domain over numeric", "CREATE DOMAIN amount AS numeric", "amount", "numeric", "1 | 1.0 | 1.00 | 2"},
        {"domain over a domain over integer", "", "information_schema.cardinal_number", "integer", "0 | 1"},
        {"bytea", "", "bytea", "blob", "'\\x' | '\\x00' | '\\x61' | '\\x41' | '\\x2061'"},
        {"money", "", "money", "other", "0 | 1 | 1.00 | -1.5"},
        {"boolean", "", "boolean", "other", "true | false | 't'"},
        {"bit", "", "bit(3)", "other", "B'101' | B'000' | B'100'"},
        {"varbit", "", "varbit", "other", "B'' | B'1' | B'01'"},
        {"inet", "", "inet", "other", "'10.0.0.1' | '10.0.0.1/32' | '10.0.0.1/24' | '::1'"},
        {"cidr", "", "cidr", "other", "'10.0.0.0/8' | '10/8' | '::/0'"},
        {"macaddr", "", "macaddr", "other", "'08:00:2b:01:02:03' | '08-00-2B-01-02-03' | '08:00:2b:01:02:04'"},
        {"macaddr8", "", "macaddr8", "other", "'08:00:2b:01:02:03:04:05' | '08002B0102030405'"},
        {"point", "", "point", "other", "'(1,2)' | '(1.0,2)' | '(2,1)'"},
        {"box", "", "box", "other", "'(1,1),(0,0)' | '(0,0),(1,1)' | '(2,2),(0,0)'"},
        {"path", "", "path", "other", "'[(0,0),(1,1)]' | '((0,0),(1,1))' | '[(0,0),(1.0,1)]'"},
        {"polygon", "", "polygon", "other", "'((0,0),(1,1),(1,0))' | '(0,0),(1,1),(1,0)'"},
        {"circle", "", "circle", "other", "'<(0,0),1>' | '((0,0),1)' | '<(0,0),2>'"},
        {"line", "", "line", "other", "'{1,2,3}' | '{2,4,6}'"},
        {"lseg", "", "lseg", "other", "'[(0,0),(1,1)]' | '[(1,1),(0,0)]'"},
        {"uuid", "", "uuid", "other",
         "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11' | 'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11' | "
         "'{a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12}'"},
        {"interval", "", "interval", "other", "'1 day' | '24 hours' | '1 day 0.000001 seconds' | '-1 day'"},
        {"date", "", "date", "other", "'2026-01-02' | '4713-01-01 BC' | 'infinity'"},
        {"time", "", "time", "other", "'12:00' | '12:00:00.000001' | '12:00:00.000002'"},
        {"timetz", "", "timetz", "other", "'12:00+01' | '11:00+00' | '12:00:00+01'"},
        {"timestamp", "", "timestamp", "other",
         "'2026-01-02 03:04:05.123456' | '2026-01-02 03:04:05.123457' | '0044-03-15 12:00 BC' | '0044-03-15 12:00' | "
         "'infinity'"},
        {"timestamptz", "", "timestamptz", "other",
         "'2026-01-02 03:04:05.123456+00' | '2026-01-02 04:04:05.123456+01' | '2026-01-02 03:04:05.123457+00'"},
        {"enum", "CREATE TYPE mood AS ENUM ('sad', 'Happy', 'happy', ' ok')", "mood", "other",
         "'sad' | 'Happy' | 'happy' | ' ok'"},
        {"composite", "CREATE TYPE pair AS (a integer, b text)", "pair", "other",
         "ROW(1, 'a') | ROW(1, 'A') | ROW(NULL, NULL) | ROW(1, ' a')"},
        {"integer array", "", "integer[]", "other", "'{}' | '{1,2}' | '{NULL}' | ARRAY[1, 2]"},
        {"text array", "", "text[]", "other", "'{}' | '{a}' | '{A}' | '{\"\"}' | '{\" a\"}'"},
        {"range", "", "int4range", "other", "'empty' | '[1,3)' | '[1,2]' | '(0,3)'"},
        {"numeric range", "", "numrange", "other", "'[1.0,2)' | '[1.00,2)' | '[1,2)'"},
        {"multirange", "", "int4multirange", "other", "'{}' | '{[1,3)}' | '{[1,2],[2,3)}'"},
        {"json", "", "json", "other", "'{\"a\":1}' | '{\"a\": 1}' | '\"\"' | 'null'"},
        {"jsonb", "", "jsonb", "other", "'{\"a\":1}' | '{\"a\": 1}' | '{\"A\": 1}' | '\"\"'"},
        {"xml", "", "xml", "other", "'' | 'a' | 'A' | ' a' | '<a/>'"},
        {"tsvector", "", "tsvector", "other", "'' | 'a b' | 'b a' | 'A'"},
        {"tsquery", "", "tsquery", "other", "'a & b' | 'a&b' | 'A'"},
        {"pg_lsn", "", "pg_lsn", "other", "'0/0' | '0/10' | '0/00000010'"},
        {"pg_snapshot", "", "pg_snapshot", "other", "'10:20:10,14,15' | '10:20:'"},
        {"regtype", "", "regtype", "other", "'integer' | 'int4' | 'text'"},
        {"hstore", "CREATE EXTENSION IF NOT EXISTS hstore SCHEMA public", "hstore", "other",
         "'' | 'a=>1' | 'A=>1' | '\"a\"=>\"1\"'"},
        {"ltree", "CREATE EXTENSION IF NOT EXISTS ltree SCHEMA public", "ltree", "other", "'' | 'a.b' | 'A.b'"},
        {"cube", "CREATE EXTENSION IF NOT EXISTS cube SCHEMA public", "cube", "other", "'(1)' | '1' | '(1,2)'"},
        {"seg", "CREATE EXTENSION IF NOT EXISTS seg SCHEMA public", "seg", "other", "'1' | '1.0' | '1 .. 2'"},
        {"ean13", "CREATE EXTENSION IF NOT EXISTS isn SCHEMA public", "ean13", "other",
         "'4006381333931' | '400-638133393-1' | '0000000000000'"},
    };
    return cases;
}

QString idsOf(const QList<TypedRow>& rows)
{
    // Column 0 of each row is the id, so the list reads like 0,3,5 in a failure message.
    QStringList ids;
    for (const TypedRow& row : rows)
        ids << QString::fromUtf8(row.value(0).content);
    return ids.join(u',');
}

} // namespace

// Every type a table can hold, with every option: each plan keeps the rows the reference keeps (so the plans
// agree with each other), and so does the client plan over ODBC, with the plain rule and with case folding.
// Each literal comes twice, the second time in reverse order.
void TestPostgres::everyTypeAgreesOnEveryPlan_data()
{
    // A row's setup may be empty, which split with SkipEmptyParts turns into no statements.
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("literals");
    // NULL is put before each type's literals; for example "0 | 1" becomes NULL, 0 and 1.
    for (const TypeCase& type : typeCases())
        QTest::newRow(type.label) << QString(type.setup).split(QStringLiteral("; "), Qt::SkipEmptyParts)
                                  << QString(type.type) << QString(type.kind)
                                  << QStringList{"NULL"} + QString(type.literals).split(QStringLiteral(" | "));
}

void TestPostgres::everyTypeAgreesOnEveryPlan()
{
    REQUIRE_SERVER();
    QFETCH(QStringList, setup);
    QFETCH(QString, type);
    QFETCH(QString, kind);
    QFETCH(QStringList, literals);
    DbSession session = openServer();
    for (const QString& statement : std::as_const(setup))
        session.Execute(statement);
    // v is the column under test, id keeps the source order, and o is an extra integer column
    // handed to the options.
    session.Execute(QStringLiteral("CREATE TABLE src (id integer, v %1, o integer)").arg(type));
    QStringList rows;
    const qsizetype count = literals.size();
    // For example, with NULL, 0 and 1 (count 3) the ids 0 to 5 get NULL, 0, 1, 1, 0, NULL. o then
    // takes NULL, 1, 0, NULL, 0, 1, NULL wherever i is a multiple of 3.
    for (qsizetype i = 0; i < 2 * count; ++i)
        rows << QStringLiteral("(%1, %2, %3)")
                    .arg(QString::number(i), i < count ? literals[i] : literals[2 * count - 1 - i],
                         i % 3 == 0 ? QStringLiteral("NULL") : QString::number(i % 2));
    session.Execute("INSERT INTO src VALUES " + rows.join(", "));

    // A padded value is read as the column itself so its padding counts; every other type is read
    // as its text form.
    const QString value = kind == QLatin1String("padded") ? QStringLiteral("v") : QStringLiteral("CAST(v AS text)");
    const auto typedRows = [&](const QString& table) {
        return TypedSessionRows(session, QStringLiteral("SELECT id, %1, o FROM %2").arg(value, table),
                                {"integer", kind, "integer"});
    };
    const QList<TypedRow> source = typedRows("src");

    const std::tuple<const char*, ConnectionSettings, RunPlan> ways[] = {
        {"client plan", serverSettings(), RunPlan::Client},
        {"server plan", serverSettings(), RunPlan::Server},
        {"client plan through ODBC", odbcSettings(), RunPlan::Client}};
    // Every shared option row is tried on this type, each with its own expected rows from the
    // reference over column 1.
    for (const OptionRow& option : OptionRows()) {
        const auto [options, reference] = OptionsOf(option, QStringLiteral("o"), 2);
        QList<TypedRow> expected;
        for (const int kept : ReferenceRun(source, {1}, reference).kept)
            expected << source[kept];
        for (const auto& [way, settings, plan] : ways) {
            // The ODBC way is known only by its sid differing from the direct one.
            const bool odbc = settings.sid != serverSettings().sid;
            // Options with trim, nullDistinct or orderBy are not run through ODBC; the direct ways
            // still cover them.
            if (odbc && (option.trim || option.nullDistinct || option.orderBy))
                continue;
            // Each way writes dedup afresh.
            session.Execute("DROP TABLE IF EXISTS dedup");
            DedupRequest request{settings, "src", {"v"}, "dedup", false};
            request.plan = plan;
            request.options = options;
            TrappedRun run = RunDedup(request);
            const QString where = QStringLiteral("%1, %2").arg(option.name, way);
            QVERIFY2(run.result.completed, qPrintable(where + ": " + run.descriptions.join(u'\n')));
            QVERIFY2(run.result.plan == plan, qPrintable(where));
            run.result.rows.Close();
            const QList<TypedRow> kept = typedRows("dedup");
            QVERIFY2(
                kept == expected,
                qPrintable(
                    QStringLiteral("%1: kept rows %2, the reference %3").arg(where, idsOf(kept), idsOf(expected))));
        }
    }
}

// The server's text expression with code points to map: each one gets the folding it is given, every other
// the client's, whatever escape characters and marks the text holds itself.
void TestPostgres::foldingExceptionsAreMappedOnTheServer_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("the escape character alone") << "~";
    QTest::newRow("a text that looks like a mark") << "~001";
    QTest::newRow("a text that looks like the escape's own mark") << "~000~";
    QTest::newRow("mapped letters side by side") << "İbİB";
    QTest::newRow("a mapped letter after escape characters") << "~İ~~b1";
    QTest::newRow("marks of every exception in the text") << "x~002~001İb~~0";
    QTest::newRow("final sigma and the long s") << "ΣΑΣ ſ";
    QTest::newRow("nothing to map") << "Straße";
}

void TestPostgres::foldingExceptionsAreMappedOnTheServer()
{
    REQUIRE_SERVER();
    QFETCH(QString, text);
    // İ as the client folds it, and b as Q: a folding the server's lower() never gives.
    const FoldingExceptions exceptions = {{U'İ', "İ"}, {U'b', "Q"}};
    QString expected;
    // For example, İbİB gives İ, Q, İ and then b: B is folded, since the exception is only for
    // lower-case b.
    for (const uint code : text.toUcs4()) {
        const char32_t c = code;
        expected += c == U'İ'   ? QStringLiteral("İ")
                    : c == U'b' ? QStringLiteral("Q")
                                : QString::fromUcs4(&c, 1).toCaseFolded();
    }
    DbSession session = openServer();
    const SqlDialect& dialect = session.dialect();
    // The blanks, tab and line end around the text are absent from the expected value, so with the
    // rule given they must be removed for the comparison to hold.
    const QString matched =
        dialect.matchedText(SqlDialect::quoteLiteral(" \t" + text + "\r\n "), {true, true, false}, exceptions);
    // The server evaluates the expression through the dialect's select of a single value, and must
    // give the client's answer character for character.
    QCOMPARE(SessionColumn(session, dialect.selectValue(matched)), QStringList{expected});
}

// The server's case folding is checked on every letter before the server plan relies on it: where it lowers
// some otherwise (ICU's root collation İ, a Turkish collation I and İ too), its expressions map those to the
// client's folding; where it lowers too many otherwise (ASCII letters only), the client plan runs and the
// statements say why. The collation is made to stand in for ICU's root one on the run's search path.
void TestPostgres::lettersTheServerFoldsOtherwiseAreMappedOrLeftToTheClient_data()
{
    QTest::addColumn<QString>("collation");
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<QString>("mapped");
    QTest::newRow("ICU's root collation: İ mapped") << "" << true << "İ";
    QTest::newRow("Turkish lower case: I and İ mapped") << "provider = icu, locale = 'tr-TR'" << true << "Iİ";
    QTest::newRow("ASCII letters only: the client plan runs") << "provider = libc, locale = 'C'" << false << "";
}

void TestPostgres::lettersTheServerFoldsOtherwiseAreMappedOrLeftToTheClient()
{
    REQUIRE_SERVER();
    QFETCH(QString, collation);
    QFETCH(bool, onServer);
    QFETCH(QString, mapped);
    DbSession session = openServer();
    // The guard resets the role's search path however the test leaves, including an early return
    // from a failed comparison.
    const auto restore = qScopeGuard([&] { session.Execute("ALTER ROLE CURRENT_USER RESET search_path"); });
    if (!collation.isEmpty()) {
        // The collation is made in the user's schema under ICU's root collation's name, so the
        // run's expressions find it there.
        session.Execute("CREATE COLLATION \"und-x-icu\" (" + collation + ")");
        // A role setting applies to sessions opened afterwards, which includes the run's own; the
        // user's schema comes before pg_catalog.
        session.Execute("ALTER ROLE CURRENT_USER SET search_path = \"$user\", pg_catalog, public");
    }
    const QStringList texts = {"I",     "i",     "ı",     "İ",     "i̇",      "IRMAK",
                               "ırmak", "irmak", "İZMİR", "izmir", "Straße", "STRASSE"};
    session.Execute("CREATE TABLE src (id integer, k text)");
    QList<TypedRow> source;
    // The twelve texts are inserted twice (ids 0 to 23), so every text has at least one repeat.
    for (qsizetype i = 0; i < 2 * texts.size(); ++i) {
        const QString& text = texts[i % texts.size()];
        session.Execute(QStringLiteral("INSERT INTO src VALUES (%1, %2)").arg(i).arg(SqlDialect::quoteLiteral(text)));
        source << TypedRow{{"integer", QByteArray::number(i)}, {"text", text.toUtf8()}};
    }
    SqlLog log;
    DedupRequest request{serverSettings(), "src", {"k"}, "dedup", false};
    request.plan = RunPlan::Server;
    // Case is ignored, which is where the server's folding and the client's can disagree.
    request.options.rule.ignoreCase = true;
    const TrappedRun run = RunDedup(request);
    QVERIFY2(run.result.completed, qPrintable(run.descriptions.join(u'\n')));
    // With ASCII-only folding the run must fall back to the client plan, and the result reports
    // the plan that ran.
    QCOMPARE(run.result.plan, onServer ? RunPlan::Server : RunPlan::Client);
    // Explanatory lines in the log start with -- and a blank; on the server plan there must be
    // none.
    const QStringList comments = log.lines.filter(QRegularExpression("^-- "));
    if (onServer) {
        QCOMPARE(comments, QStringList{});
    } else {
        QCOMPARE(comments.size(), 1);
        QVERIFY2(comments[0].contains("the client plan runs instead of the server plan") &&
                     comments[0].contains("letters otherwise"),
                 qPrintable(comments[0]));
    }
    for (const QChar letter : mapped)
        QVERIFY2(!log.lines.filter(QStringLiteral("'%1', '~0").arg(letter)).isEmpty(), qPrintable(QString(letter)));

    QStringList kept;
    for (const QString& id : SessionColumn(session, "SELECT id FROM dedup"))
        kept << id;
    QStringList expected;
    // The reference with ignoring case set gives the ids to keep, in source order.
    for (const int i : ReferenceRun(source, {1}, {true}).kept)
        expected << QString::number(i);
    QCOMPARE(kept, expected);
}

void TestPostgres::cancelInEachStageLeavesNothing_data()
{
    QTest::addColumn<int>("stage");
    QTest::newRow("copying") << int(DedupStage::Copying);
    QTest::newRow("numbering") << int(DedupStage::Numbering);
    QTest::newRow("reading the keys") << int(DedupStage::ReadingKeys);
    QTest::newRow("deleting") << int(DedupStage::Deleting);
}

void TestPostgres::cancelInEachStageLeavesNothing()
{
    REQUIRE_SERVER();
    QFETCH(int, stage);
    DbSession session = openServer();
    session.Execute("CREATE TABLE src (id integer, k text)");
    session.Execute("INSERT INTO src VALUES (1,'a'),(2,'a'),(3,'b')");
    CancelToken token;
    // Any trapped report fails the test at once, so a cancel must end the run without one.
    ErrorTrap trap("tag", [](const QString& description, const QString&, int) { QFAIL(qPrintable(description)); });
    DedupRequest request{serverSettings(), "src", {"k"}, "n", false};
    // This is the plan that numbers the copy from a sequence.
    request.numbering = kSequencePlan; // the plan with the most stages
    const DedupResult result = BuildDeduplicatedCopy(
        request, trap,
        [&](const DedupProgress& progress) {
            if (int(progress.stage) == stage)
                token.cancel();
        },
        &token);
    QVERIFY(result.cancelled);
    QVERIFY(!result.tableMade);
    // Neither the copy n nor the sequence exists afterwards, even when the cancel came after both
    // were made.
    QCOMPARE(SessionColumn(session, "SELECT relname FROM pg_catalog.pg_class WHERE relname IN ('n', "
                                    "'temp_seq_created_by_tolvenkaris')"),
             QStringList{});
    QCOMPARE(SessionRows(session, "SELECT * FROM src"), (QStringList{"1|a", "2|a", "3|b"}));
}

// The copy waits for a lock another session holds on the chosen table: the wait is shown, and Cancel ends it
// on the server within moments.
void TestPostgres::lockOfAnotherSessionIsShownAndCancelEndsTheWait()
{
    REQUIRE_SERVER();
    DbSession holder = openServer();
    holder.Execute("CREATE TABLE src (id integer, k text)");
    holder.Execute("INSERT INTO src VALUES (1,'a'),(2,'a')");
    // The transaction stays open, so the ACCESS EXCLUSIVE lock is held until the COMMIT below and
    // the run's copy must wait for it.
    holder.Execute("BEGIN");
    holder.Execute("LOCK TABLE src IN ACCESS EXCLUSIVE MODE");

    CancelWhileWaitingForALock({serverSettings(), "src", {"k"}, "n", false}, 0, 10000);
    // Returning leaves the lock to end with holder's session rather than going on to checks that
    // would only fail again.
    if (QTest::currentTestFailed())
        return;
    holder.Execute("COMMIT");
    // Nothing runs on for it on the server, and nothing of it is left.
    QCOMPARE(SessionColumn(holder, "SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE state = 'active' AND "
                                   "pid <> pg_backend_pid() AND datname = current_database()"),
             QStringList{"0"});
    QCOMPARE(SessionColumn(holder, "SELECT relname FROM pg_catalog.pg_class WHERE relname IN ('n', "
                                   "'temp_seq_created_by_tolvenkaris')"),
             QStringList{});
}

// Runs in one schema share the temporary objects' names: the second waits for the first.
void TestPostgres::twoRunsAtOnceBothSucceed()
{
    REQUIRE_SERVER();
    DbSession session = openServer();
    session.Execute("CREATE TABLE src (id integer, k text)");
    // 20000 rows over 100 keys, so each copy must end with 100 rows.
    session.Execute("INSERT INTO src SELECT i, 'k' || (i % 100) FROM generate_series(1, 20000) AS i");
    QStringList reports;
    const auto reporter = [&](const QString& description, const QString&, int) { reports << description; };
    // Both runs read src and both use tag as their tag; the reporter collects any failure either
    // one reports.
    BackgroundRun first({serverSettings(), "src", {"k"}, "a", false}, "tag", reporter);
    BackgroundRun second({serverSettings(), "src", {"k"}, "b", false}, "tag", reporter);
    // The spies record each finished signal, which the wait below counts.
    QSignalSpy firstDone(&first, &BackgroundRun::finished);
    QSignalSpy secondDone(&second, &BackgroundRun::finished);
    first.start();
    second.start();
    // QTRY_VERIFY_WITH_TIMEOUT processes events while it polls, for up to 30000 ms, so the
    // background runs can deliver finished.
    QTRY_VERIFY_WITH_TIMEOUT(firstDone.size() == 1 && secondDone.size() == 1, 30000);
    QCOMPARE(reports, QStringList{});
    QVERIFY(first.result().completed);
    QVERIFY(second.result().completed);
    QCOMPARE(SessionColumn(session, "SELECT count(*) FROM a"), QStringList{"100"});
    QCOMPARE(SessionColumn(session, "SELECT count(*) FROM b"), QStringList{"100"});
}

// Other sessions write between the key read and the copy: the run's snapshot sees none of it, so the copy
// holds exactly the rows the keys were read from. And a role that may only read the table can run.
void TestPostgres::noWriterGetsBetweenTheKeyReadAndTheCopy()
{
    REQUIRE_SERVER();
    DbSession session = openServer();
    session.Execute("CREATE TABLE src (id integer, k text)");
    session.Execute("INSERT INTO src VALUES (1, 'a'), (2, 'b'), (3, 'a')");
    // Made by another role, which lets the test role only read it.
    session.Execute("DROP ROLE IF EXISTS verallion_owner");
    session.Execute("CREATE ROLE verallion_owner NOLOGIN");
    // Membership lets the test role hand the table over to the new role and then act as it.
    session.Execute("GRANT verallion_owner TO CURRENT_USER");
    // The new owner needs CREATE on the schema for the table to be given to it, and USAGE to reach
    // it.
    session.Execute("GRANT USAGE, CREATE ON SCHEMA " + session.dialect().quoteIdentifier(serverSettings().user) +
                    " TO verallion_owner");
    session.Execute("ALTER TABLE src OWNER TO verallion_owner");
    session.Execute("SET ROLE verallion_owner");
    const QString user = session.dialect().quoteIdentifier(serverSettings().user);
    // As owner, it grants the test role SELECT only, so the runs go on with read rights alone.
    session.Execute("GRANT SELECT ON " + user + ".src TO " + user);
    session.Execute("RESET ROLE");
    // Without membership, the test role keeps only what was granted: reading src.
    session.Execute("REVOKE verallion_owner FROM CURRENT_USER");
    QString intruder = "(did not try)";
    for (const RunPlan plan : {RunPlan::Client, RunPlan::Server}) {
        const QString name = plan == RunPlan::Client ? "n" : "m";
        // Reset for each plan, so the callback acts once per run, at the first Copying report.
        intruder = "(did not try)";
        const TrappedRun run = runOn("src", {"k"}, name, false, [&](const DedupProgress& progress) {
            if (progress.stage != DedupStage::Copying || intruder != "(did not try)")
                return;
            // The owner moves a row (a new version, a new ctid), removes one and adds a repeat.
            DbSession other = openServer();
            // A write that has to wait fails after two seconds instead of blocking the test.
            other.Execute("SET lock_timeout = '2s'");
            other.Execute("GRANT verallion_owner TO CURRENT_USER");
            other.Execute("SET ROLE verallion_owner");
            const QString src = other.dialect().quoteIdentifier(serverSettings().user) + ".src";
            // FailureOf gives "(nothing was thrown)" when all three writes succeed, which the
            // check after the run requires.
            intruder = FailureOf([&] {
                other.Execute("UPDATE " + src + " SET k = k WHERE id = 1");
                other.Execute("DELETE FROM " + src + " WHERE id = 2");
                other.Execute("INSERT INTO " + src + " VALUES (4, 'b')");
            });
            other.Execute("RESET ROLE");
            other.Execute("REVOKE verallion_owner FROM CURRENT_USER");
        });
        QCOMPARE(intruder, QString("(nothing was thrown)"));
        QCOMPARE(run.lines, QList<int>{});
        QVERIFY(run.result.completed);
        // rowsRead - duplicatesRemoved = rowsInNewTable must hold for both plans.
        QCOMPARE(run.result.rowsRead - run.result.duplicatesRemoved, run.result.rowsInNewTable);
        QCOMPARE(SessionRows(session, "SELECT * FROM " + name),
                 plan == RunPlan::Client ? (QStringList{"1|a", "2|b"}) : (QStringList{"3|a", "4|b"}));
    }
    // DROP ROLE fails while the role still owns objects, so the schema with the owner's table goes
    // first.
    resetSchema(); // the owner's table goes with the schema
    session.Execute("DROP ROLE verallion_owner");
}

void TestPostgres::testConnectionButtonGivesTheServersReason()
{
    REQUIRE_SERVER();
    // TempConfig and the temporary folder keep the wizard's settings and files away from the
    // user's own.
    TempConfig config;
    QTemporaryDir folder;
    Wizard wizard(QuietWizardOptions(folder.path()));
    wizard.start();
    Form1& page = wizard.form1();
    // Text1, Text2 and Text3 take the address, the user and a wrong password.
    page.Text1->setText(serverSettings().sid);
    page.Text2->setText(serverSettings().user);
    page.Text3->setText(serverSettings().password + "-wrong");

    RecordingMessages messages;
    // RecordingMessages captures the message boxes the button shows instead of displaying them.
    page.PushButton5->click();
    // The visible text stays general; the server's reason must be in the message's details.
    QCOMPARE(messages.texts(), QStringList{"Could not connect. Please check with your administrator."});
    QVERIFY2(messages.entries[0].details.contains("password authentication failed"),
             qPrintable(messages.entries[0].details));

    // Earlier entries are cleared, so the second click's message is the only one compared.
    messages.entries.clear();
    page.Text3->setText(serverSettings().password);
    page.PushButton5->click();
    QCOMPARE(messages.texts(), QStringList{"Connection successful."});
}

void TestPostgres::wizardGoesThroughEveryPage()
{
    REQUIRE_SERVER();
    DbSession session = openServer();
    session.Execute("CREATE TABLE \"People\" (\"Id\" integer, \"Name\" text, mail text)");
    session.Execute("INSERT INTO \"People\" VALUES (1,'Ann','a@x'),(2,'Bo','b@x'),(3,'Ann','a@x')");

    TempConfig config;
    QTemporaryDir folder;
    // With connection settings stored before start, the first page shown is the table list.
    WriteSetting(kSettingsApplication, kSettingsSection, "OracleSID", serverSettings().sid);
    WriteSetting(kSettingsApplication, kSettingsSection, "OracleUser", serverSettings().user);
    WriteSetting(kSettingsApplication, kSettingsSection, "OraclePassword", serverSettings().password);
    Wizard wizard(QuietWizardOptions(folder.path()));
    RecordingMessages messages;
    wizard.start();

    Form2& tables = wizard.form2();
    QVERIFY(tables.isVisible());
    // Only the table created here exists in the emptied schema.
    QCOMPARE(tables.List1->count(), 1);
    QCOMPARE(tables.List1->item(0)->text(), QString("People"));
    tables.PushButton3->click();
    Form3& columns = wizard.form3();
    QVERIFY(columns.isVisible());
    // The three columns are listed in table order, with their quoted names' case kept.
    QCOMPARE(columns.List1->count(), 3);
    QCOMPARE(columns.List1->item(0)->text(), QString("Id"));
    // The same row index is chosen twice, so each click acts on whatever item then stands at row
    // 1.
    columns.List1->setCurrentRow(1);
    columns.PushButton5->click();
    columns.List1->setCurrentRow(1);
    columns.PushButton5->click();
    columns.PushButton3->click();
    Form4& last = wizard.form4();
    QVERIFY(last.isVisible());
    // The proposed name is the table's name with 2 added.
    QCOMPARE(last.Text1->text(), QString("People2"));
    last.PushButton4->click();
    QCOMPARE(messages.texts(), QStringList{"Done."});
    // Rows 1 and 3 share name and mail, so the copy keeps 1 and 2.
    QCOMPARE(SessionRows(session, "SELECT * FROM \"People2\""), (QStringList{"1|Ann|a@x", "2|Bo|b@x"}));
}

void TestPostgres::dryRunListsTheStatementsTheRunSends_data()
{
    AddDryRunRows();
    // Oracle's way, which the server can run too: a copy numbered from a sequence, its repeats deleted.
    QTest::newRow("the numbered copy, every option") << false << int(DryRunOptions::Every);
}

void TestPostgres::dryRunListsTheStatementsTheRunSends()
{
    REQUIRE_SERVER();
    QFETCH(bool, server);
    QFETCH(int, options);
    DbSession session = openServer();
    session.Execute("CREATE TABLE src (id integer, k text, o integer)");
    session.Execute("INSERT INTO src VALUES (1,'a',3),(2,'A ',1),(3,'b',2),(4,'a',NULL),(5,'c',1)");
    // An existing table n, and the listed flag below, make the run replace it, so the statements
    // for that appear too.
    session.Execute("CREATE TABLE n (x text)");
    DedupRequest request{serverSettings(), "src", {"k"}, "n", true};
    request.plan = server ? RunPlan::Server : RunPlan::Client;
    request.options = OptionsForDryRun(options);
    // The data tag is the only thing that tells this row from the shared ones.
    if (QString(QTest::currentDataTag()).startsWith("the numbered copy"))
        request.numbering = kSequencePlan;
    // The shared check compares the statements the dry run lists with those the real run sends.
    CompareDryRunWithTheRun(request);
}

void TestPostgres::keepsTheDefinitionOrCleansInPlace_data()
{
    // The definition rows are shared with the other engines' tests.
    AddDefinitionRows(DbEngine::PostgreSql);
}

void TestPostgres::keepsTheDefinitionOrCleansInPlace()
{
    REQUIRE_SERVER();
    // The shared check drives the run and reads each table's definition through the probe's
    // catalogue queries.
    CheckKeptDefinition(serverProbe());
}

void TestPostgres::inPlaceIsRefusedWhereADeleteReachesFurther_data()
{
    // The in-place refusal rows are shared with the other engines' tests.
    AddInPlaceRefusalRows(DbEngine::PostgreSql);
}

void TestPostgres::inPlaceIsRefusedWhereADeleteReachesFurther()
{
    REQUIRE_SERVER();
    // The same probe lets the shared check create tables and read their definitions on this
    // server.
    CheckInPlaceRefusal(serverProbe());
}

// QTEST_MAIN creates the application object and runs the slots of TestPostgres.
QTEST_MAIN(TestPostgres)
#include "tst_postgres.moc"
