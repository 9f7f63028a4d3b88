/*
 * Checks three mappings. A Data Source text is mapped to an engine, a location and, for URL forms,
 * a host, port and database. An Oracle Qt driver is chosen from what is installed. The DBMS name
 * an ODBC driver reports is mapped to an engine. Each test is data-driven: the _data slot lists
 * rows, and the test slot fetches one row and compares the result of ParseDataSource,
 * ChooseOracleDriver or EngineOfDbmsName with it. Engines travel through the rows as ints and are
 * compared as ints.
 */
#include <QTest>

#include "db/datasource.h"
#include "db/odbc/odbcroute.h"
#include "db/oracle/oracledriver.h"

// Which engine and which driver a Data Source reaches.
class TestDataSource : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dataSourceSelectsEngine_data();
    void dataSourceSelectsEngine();
    void oracleDriverChoice_data();
    void oracleDriverChoice();
    void engineBehindOdbc_data();
    void engineBehindOdbc();
};

void TestDataSource::dataSourceSelectsEngine_data()
{
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("host"); // URL forms only, as are port and database
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    const int oracle = int(DbEngine::Oracle);
    const int sqlite = int(DbEngine::Sqlite);
    const int postgres = int(DbEngine::PostgreSql);
    // A sqlite: prefix in any letter case selects SQLite, and the rest of the text is the
    // location; host, database and port stay empty and 0.
    QTest::newRow("sqlite file") << "sqlite:/data/demo.db" << sqlite << "/data/demo.db"
                                 << "" << 0 << "";
    QTest::newRow("sqlite prefix in capitals") << "SQLite:rel/demo.db" << sqlite << "rel/demo.db"
                                               << "" << 0 << "";
    // A text with no recognised scheme, the empty text included, falls back to Oracle, and the
    // whole text is the location.
    QTest::newRow("TNS alias") << "ZEMA" << oracle << "ZEMA"
                               << "" << 0 << "";
    QTest::newRow("easy connect") << "dbhost:1521/orclpdb" << oracle << "dbhost:1521/orclpdb"
                                  << "" << 0 << "";
    QTest::newRow("empty") << "" << oracle << ""
                           << "" << 0 << "";
    // Without "//" after the colon, postgres: is not read as a scheme, so this is an Oracle
    // easy-connect text for a host that happens to be called postgres.
    QTest::newRow("Oracle easy connect to a host named postgres")
        << "postgres:1521/svc" << oracle << "postgres:1521/svc"
        << "" << 0 << "";
    const QString url = "postgresql://db.example:6543/sales";
    QTest::newRow("postgres host, port and database") << url << postgres << url << "db.example" << 6543 << "sales";
    // With no port in the URL, PostgreSQL's default 5432 is filled in; the scheme may be postgres
    // or postgresql, in any case, and location always keeps the URL as typed.
    QTest::newRow("postgres short scheme, default port")
        << "postgres://db.example/sales" << postgres << "postgres://db.example/sales"
        << "db.example" << 5432 << "sales";
    QTest::newRow("postgres scheme in capitals")
        << "PostgreSQL://10.0.0.7/Sales" << postgres << "PostgreSQL://10.0.0.7/Sales"
        << "10.0.0.7" << 5432 << "Sales";
    // Percent-encoding in the database name is decoded, so my%20db becomes "my db".
    QTest::newRow("postgres encoded database name") << "postgresql://h/my%20db" << postgres << "postgresql://h/my%20db"
                                                    << "h" << 5432 << "my db";
    // The brackets around an IPv6 literal are not part of host.
    QTest::newRow("postgres IPv6 host") << "postgresql://[::1]:5433/d" << postgres << "postgresql://[::1]:5433/d"
                                        << "::1" << 5433 << "d";
    QTest::newRow("postgres without database") << "postgresql://h:5433" << postgres << "postgresql://h:5433"
                                               << "h" << 5433 << "";
    // A port that is not a number still selects PostgreSQL and keeps the location, but host, port
    // and database are left unset.
    QTest::newRow("postgres bad port leaves the target incomplete")
        << "postgresql://h:port/d" << postgres << "postgresql://h:port/d"
        << "" << 0 << "";
    const int mysql = int(DbEngine::MySql);
    // mysql: defaults to port 3306, and a mariadb: scheme maps to the same MySql engine.
    QTest::newRow("mysql default port") << "mysql://db.example/shop" << mysql << "mysql://db.example/shop"
                                        << "db.example" << 3306 << "shop";
    // The query part after '?' is left out of the database name.
    QTest::newRow("mariadb in Oracle mode: the mode is no part of the database")
        << "mariadb://h:3307/shop?sql_mode=ORACLE" << mysql << "mariadb://h:3307/shop?sql_mode=ORACLE"
        << "h" << 3307 << "shop";
}

void TestDataSource::dataSourceSelectsEngine()
{
    QFETCH(QString, dataSource);
    QFETCH(int, engine);
    QFETCH(QString, location);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, database);
    const DataSourceTarget target = ParseDataSource(dataSource);
    QCOMPARE(int(target.engine), engine);
    QCOMPARE(target.location, location);
    QCOMPARE(target.host, host);
    QCOMPARE(target.port, port);
    QCOMPARE(target.database, database);
}

void TestDataSource::oracleDriverChoice_data()
{
    QTest::addColumn<bool>("qoci");
    QTest::addColumn<QStringList>("odbc");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("odbcDriver");
    // An available QOCI driver is chosen over any ODBC driver, and then no ODBC driver name is
    // given.
    QTest::newRow("OCI driver wins") << true << QStringList{"Oracle 21 ODBC driver"} << "QOCI"
                                     << "";
    // Without QOCI, QODBC is used with the first ODBC driver in list order that names Oracle;
    // later Oracle drivers are ignored.
    QTest::newRow("first Oracle ODBC driver")
        << false << QStringList{"SQLite3", "Oracle in instantclient_21", "Oracle 19"} << "QODBC"
        << "Oracle in instantclient_21";
    // With neither, both names come back empty; tst_dbsession uses an empty qtDriver to tell that
    // no Oracle client is installed.
    QTest::newRow("no Oracle driver at all") << false << QStringList{"SQLite3", "PostgreSQL Unicode"} << ""
                                             << "";
    QTest::newRow("nothing installed") << false << QStringList{} << ""
                                       << "";
}

void TestDataSource::oracleDriverChoice()
{
    QFETCH(bool, qoci);
    QFETCH(QStringList, odbc);
    QFETCH(QString, driver);
    QFETCH(QString, odbcDriver);
    const OracleDriverChoice choice = ChooseOracleDriver(qoci, odbc);
    QCOMPARE(choice.qtDriver, driver);
    QCOMPARE(choice.odbcDriver, odbcDriver);
}

void TestDataSource::engineBehindOdbc_data()
{
    QTest::addColumn<QString>("dbmsName");
    QTest::addColumn<int>("engine");
    QTest::newRow("SQLite's driver") << "SQLite" << int(DbEngine::Sqlite);
    QTest::newRow("psqlodbc") << "PostgreSQL" << int(DbEngine::PostgreSql);
    // Blanks around the name and letter case do not matter, and text after a known name, such as a
    // version number, is allowed.
    QTest::newRow("a name with a version and other case") << " postgresql 15.4" << int(DbEngine::PostgreSql);
    QTest::newRow("Oracle's driver") << "Oracle" << int(DbEngine::Oracle);
    // Unknown and empty names fall back to Oracle.
    QTest::newRow("an engine Verallion does not know") << "Microsoft SQL Server" << int(DbEngine::Oracle);
    QTest::newRow("a driver that tells none") << "" << int(DbEngine::Oracle);
    // A known name counts only at the start of the text: "Not SQLite" maps to Oracle, not SQLite.
    QTest::newRow("a name that only contains a known one") << "Not SQLite" << int(DbEngine::Oracle);
}

void TestDataSource::engineBehindOdbc()
{
    QFETCH(QString, dbmsName);
    QFETCH(int, engine);
    // EngineOfDbmsName returns an object, and the engine() it reports is what is compared.
    QCOMPARE(int(EngineOfDbmsName(dbmsName).engine()), engine);
}

QTEST_GUILESS_MAIN(TestDataSource)
#include "tst_datasource.moc"
