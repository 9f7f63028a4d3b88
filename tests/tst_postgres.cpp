#include <QSqlQuery>
#include <QTest>

#include "db/dbsession.h"
#include "db/oracle.h"

// The server tests run against the private server that scripts/test.sh starts. By hand, without one,
// they are skipped; under CI they must not be.
namespace {

ConnectionSettings serverSettings()
{
    return {qEnvironmentVariable("VERALLION_PG_URL"), qEnvironmentVariable("VERALLION_PG_USER"),
            qEnvironmentVariable("VERALLION_PG_PASSWORD")};
}

bool serverConfigured()
{
    return !qEnvironmentVariableIsEmpty("VERALLION_PG_URL") &&
           !qEnvironmentVariableIsEmpty("VERALLION_PG_USER");
}

bool underCi()
{
    const QString ci = qEnvironmentVariable("CI").toLower();
    return !ci.isEmpty() && ci != QLatin1String("false") && ci != QLatin1String("0");
}

// Opens a session on the test server; the caller has checked that one is configured.
DbSession openServer()
{
    DbSession session;
    session.Open(BuildConnectionString(serverSettings()));
    return session;
}

QStringList column0(DbSession& session, const QString& query)
{
    QStringList values;
    DbResultSet rows = session.Execute(query);
    for (; !rows.Eof(); rows.MoveNext())
        values << rows.Fields(0).Value().toString();
    return values;
}

} // namespace

#define REQUIRE_SERVER()                                                                                     \
    do {                                                                                                     \
        if (!serverConfigured()) {                                                                           \
            if (underCi())                                                                                   \
                QFAIL("CI is set but VERALLION_PG_URL/VERALLION_PG_USER are not: the PostgreSQL server was " \
                      "not started (run the tests with scripts/test.sh)");                                   \
            QSKIP("No PostgreSQL test server: set VERALLION_PG_URL, VERALLION_PG_USER and "                  \
                  "VERALLION_PG_PASSWORD, or run scripts/test.sh, which starts one");                        \
        }                                                                                                    \
    } while (false)

class TestPostgres : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void dataSourceSelectsPostgres_data();
    void dataSourceSelectsPostgres();
    void incompleteAddressFailsBeforeConnecting();
    void openAndTestConnection();
    void wrongPasswordGivesTheServersReason();
    void tableListHoldsTheCurrentSchemaOnly();
    void resultSetCountsAndReadsNulls();
    void dropSequenceToleratesMissingAndDropsExisting();

private:
    void resetSchema();
};

// Every server test starts from an empty schema named after the test role, which is the current schema
// of its sessions.
void TestPostgres::init()
{
    if (serverConfigured())
        resetSchema();
}

void TestPostgres::resetSchema()
{
    DbSession session = openServer();
    const QString schema = session.dialect().quoteIdentifier(serverSettings().user);
    session.Execute("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
    session.Execute("CREATE SCHEMA " + schema);
    session.Execute("DROP TABLE IF EXISTS public.public_only");
}

void TestPostgres::dataSourceSelectsPostgres_data()
{
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::newRow("host, port and database")
        << "postgresql://db.example:6543/sales" << true << "db.example" << 6543 << "sales";
    QTest::newRow("short scheme, default port")
        << "postgres://db.example/sales" << true << "db.example" << 5432 << "sales";
    QTest::newRow("scheme in capitals")
        << "PostgreSQL://10.0.0.7/Sales" << true << "10.0.0.7" << 5432 << "Sales";
    QTest::newRow("encoded database name") << "postgresql://h/my%20db" << true << "h" << 5432 << "my db";
    QTest::newRow("IPv6 host") << "postgresql://[::1]:5433/d" << true << "::1" << 5433 << "d";
    QTest::newRow("no database") << "postgresql://h:5433" << true << "h" << 5433 << "";
    QTest::newRow("bad port leaves the target incomplete")
        << "postgresql://h:port/d" << true << "" << 0 << "";
    QTest::newRow("Oracle easy connect to a host named postgres")
        << "postgres:1521/svc" << false << "" << 0 << "";
}

void TestPostgres::dataSourceSelectsPostgres()
{
    QFETCH(QString, dataSource);
    QFETCH(bool, postgres);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, database);
    const DataSourceTarget target = ParseDataSource(dataSource);
    QCOMPARE(target.engine == DbEngine::PostgreSql, postgres);
    QCOMPARE(target.location, dataSource);
    QCOMPARE(target.host, host);
    QCOMPARE(target.port, port);
    QCOMPARE(target.database, database);
}

void TestPostgres::incompleteAddressFailsBeforeConnecting()
{
    DbSession session;
    try {
        session.Open(BuildConnectionString({"postgresql://127.0.0.1:1/", "u", "p"}));
        QFAIL("opened an address without a database");
    } catch (const DbError& error) {
        QVERIFY2(error.description().contains("postgresql://host:port/database"),
                 qPrintable(error.description()));
    }
    QVERIFY(!session.isOpen());
}

void TestPostgres::openAndTestConnection()
{
    REQUIRE_SERVER();
    QVERIFY(TestConnection(serverSettings()));
    DbSession session = openServer();
    QCOMPARE(session.dialect().engine(), DbEngine::PostgreSql);
    QCOMPARE(column0(session, "SELECT current_user"), QStringList{serverSettings().user});
}

void TestPostgres::wrongPasswordGivesTheServersReason()
{
    REQUIRE_SERVER();
    ConnectionSettings wrong = serverSettings();
    wrong.password += "-wrong";
    QVERIFY(!TestConnection(wrong));
    DbSession session;
    try {
        session.Open(BuildConnectionString(wrong));
        QFAIL("opened with a wrong password");
    } catch (const DbError& error) {
        QVERIFY2(error.description().contains("password authentication failed"),
                 qPrintable(error.description()));
    }
    QVERIFY(!session.isOpen());
}

void TestPostgres::tableListHoldsTheCurrentSchemaOnly()
{
    REQUIRE_SERVER();
    DbSession session = openServer();
    session.Execute("CREATE TABLE plain_one (a integer)");
    session.Execute("CREATE TABLE \"MixedCase Tbl\" (a integer)");
    session.Execute("CREATE TABLE MixedBare (a integer)");
    session.Execute("CREATE TABLE public.public_only (a integer)");

    const QStringList tables = column0(session, session.dialect().tableList());
    // The catalogue's order is whatever the server returns; compare as sets.
    QCOMPARE(QSet<QString>(tables.begin(), tables.end()),
             (QSet<QString>{"plain_one", "MixedCase Tbl", "mixedbare"}));
    QCOMPARE(tables.size(), 3);

    // A listed name, quoted, reaches its table again, case and blank included.
    const QString quoted = session.dialect().quoteIdentifier("MixedCase Tbl");
    session.Execute("INSERT INTO " + quoted + " VALUES (7)");
    QCOMPARE(column0(session, "SELECT a FROM " + quoted), QStringList{"7"});
}

void TestPostgres::resultSetCountsAndReadsNulls()
{
    REQUIRE_SERVER();
    DbSession session = openServer();
    session.Execute("CREATE TABLE people (id integer, name text, city text)");
    session.Execute("INSERT INTO people VALUES (1, 'Ann', 'Oslo'), (2, NULL, ''), (3, 'Bo', NULL)");

    DbResultSet rows;
    rows.Open("SELECT id, name, city FROM people ORDER BY id", session);
    QCOMPARE(rows.RecordCount(), 3);
    QCOMPARE(rows.Fields().count(), 3);
    QCOMPARE(rows.Fields(1).Value().toString(), QString("Ann"));
    rows.MoveNext();
    QVERIFY(rows.Fields(1).Value().isNull());
    QVERIFY(!rows.Fields(2).Value().isNull());
    QCOMPARE(rows.Fields(2).Value().toString(), QString(""));
    rows.MoveNext();
    QVERIFY(rows.Fields(2).Value().isNull());
    rows.MoveNext();
    QVERIFY(rows.Eof());

    DbResultSet none;
    none.Open("SELECT id FROM people WHERE id > 10", session);
    QCOMPARE(none.RecordCount(), 0);
    QVERIFY(none.Eof());
}

void TestPostgres::dropSequenceToleratesMissingAndDropsExisting()
{
    REQUIRE_SERVER();
    DropSequence(serverSettings(), "verallion_no_such_seq");

    DbSession session = openServer();
    // A bare name folds to lower case both when the sequence is made and when it is dropped.
    session.Execute("CREATE SEQUENCE VerallionSeq");
    const QString lookup =
        "SELECT relname FROM pg_catalog.pg_class WHERE relkind = 'S' AND relname = 'verallionseq'";
    QCOMPARE(column0(session, lookup).size(), 1);
    DropSequence(serverSettings(), "VerallionSeq");
    QCOMPARE(column0(session, lookup).size(), 0);

    // A failed statement must not spoil the connection for the ones after it.
    QVERIFY_THROWS_EXCEPTION(DbError, session.Execute("DROP SEQUENCE verallion_no_such_seq"));
    QCOMPARE(column0(session, "SELECT 1"), QStringList{"1"});
}

QTEST_GUILESS_MAIN(TestPostgres)
#include "tst_postgres.moc"
