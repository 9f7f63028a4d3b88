/*
 * Exercises DbSession, DbResultSet and ResultModel against temporary SQLite files: opening and its
 * failures, reading rows and typed values, tracing the statements sent, and how long results and
 * grid models hold on to the connection. init() gives each test a fresh file with a three-row
 * people table and an empty table, empty_one. The test opens a session from a connection string
 * built with SqliteSid and sends statements through Execute or DbResultSet::Open. Rows are read
 * field by field, with MoveNext advancing until Eof. MakeSqliteFile, QuerySqliteFile, SqlLog and
 * VERIFY_FAILS_WITH come from testsupport.h.
 */
#include <QFile>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

#include "db/dbresultset.h"
#include "db/dbroutines.h"
#include "db/oracle/oracledriver.h"
#include "db/resultmodel.h"
#include "db/sqlite/sqliteengine.h"
#include "testsupport.h"

namespace {

// Builds the connection string for a SQLite file with an empty user and password, since SQLite
// takes neither.
QString connectionTo(const QString& path)
{
    return BuildConnectionString({SqliteSid(path), {}, {}});
}

} // namespace

class TestDbSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void missingSqliteFileFailsAndIsNotCreated();
    void fileThatIsNotADatabaseFails();
    void oracleWithoutClientSaysWhatToInstall();
    void resultSetCountsBeforeReadingAndReadsNulls();
    void emptyResultIsAtEndAtOnce();
    void readingPastTheEndFails();
    void failuresCarryTheDriversText();
    void executeRunsStatementsAndTracesThem();
    void testConnectionAndDropSequence();
    void gridModelReadsLazilyAndKeepsItsSession();
    void gridModelDoesNotBlockWriters();
    void valuesKeepTheirTypesAndBytesComeWithoutConversion();
    void closingTheSessionEndsItsOpenResultSets();
    void valueOrDefaultReplacesOnlyNull();
    void tableListLeavesOutInternalAndShadowTables();
    void fileSystemCausesAreNamed_data();
    void fileSystemCausesAreNamed();

private:
    QTemporaryDir m_dir;
    QString m_db;
};

void TestDbSession::init()
{
    // A name from the current time in milliseconds keeps each test's file apart from those made
    // before it in the same directory, which lasts as long as the test object.
    m_db = m_dir.filePath(QString("t%1.db").arg(QDateTime::currentMSecsSinceEpoch()));
    // Row 2 has a NULL name and an empty city, and row 3 has a NULL city; the reading tests tell
    // NULL apart from the empty text.
    MakeSqliteFile(m_db, {"CREATE TABLE people (id INTEGER, name TEXT, city TEXT)",
                          "INSERT INTO people VALUES (1, 'Ann', 'Oslo'), (2, NULL, ''), (3, 'Bo', NULL)",
                          "CREATE TABLE empty_one (a TEXT)"});
}

void TestDbSession::missingSqliteFileFailsAndIsNotCreated()
{
    const QString missing = m_dir.filePath("no-such.db");
    DbSession session;
    // Opening a missing file must fail with a message naming the path, and must not create the
    // file, as a plain SQLite open would.
    VERIFY_FAILS_WITH(session.Open(connectionTo(missing)), missing);
    QVERIFY(!QFile::exists(missing));
    QVERIFY(!session.isOpen());
    // TestConnection reports the same failure as false rather than throwing, and it also leaves no
    // file behind.
    QVERIFY(!TestConnection({SqliteSid(missing), "", ""}));
    QVERIFY(!QFile::exists(missing));
}

void TestDbSession::fileThatIsNotADatabaseFails()
{
    const QString text = m_dir.filePath("notes.txt");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    DbSession session;
    // A file of 4096 bytes of text is refused at Open, not later at a first query.
    QVERIFY_THROWS_EXCEPTION(DbError, session.Open(connectionTo(text)));
    QVERIFY(!TestConnection({SqliteSid(text), "", ""}));
}

void TestDbSession::oracleWithoutClientSaysWhatToInstall()
{
    // The missing-client message can only be seen where ChooseOracleDriver finds neither QOCI nor
    // an Oracle ODBC driver.
    if (!ChooseOracleDriver(QSqlDatabase::isDriverAvailable("QOCI"), InstalledOdbcDrivers()).qtDriver.isEmpty())
        QSKIP("An Oracle client is installed here; the missing-client path cannot be seen.");
    DbSession session;
    // The text Open fails with must be exactly NoOracleClientDescription(), which must also tell
    // the user what to install.
    QCOMPARE(FailureOf([&] {
                 session.Open(BuildConnectionString({"ZEMA", "scott", "tiger"}));
             }),
             NoOracleClientDescription());
    QVERIFY(NoOracleClientDescription().contains("Oracle Instant Client"));
    QVERIFY(!TestConnection({"ZEMA", "scott", "tiger"}));
}

void TestDbSession::resultSetCountsBeforeReadingAndReadsNulls()
{
    DbSession session;
    // With the client cursor and the dynamic, optimistic open, RecordCount is known before the
    // first row is read.
    session.setCursorLocation(adUseClient);
    session.Open(connectionTo(m_db));
    DbResultSet rows;
    rows.Open("SELECT id, name, city FROM people", session, adOpenDynamic, adLockOptimistic);
    QCOMPARE(rows.RecordCount(), 3);
    QCOMPARE(rows.Fields().count(), 3);
    QStringList seen;
    int nulls = 0;
    // The loop runs RecordCount times and moves once per row, so Eof must be true right after the
    // third MoveNext.
    for (int i = 0; i < rows.RecordCount(); ++i) {
        QStringList values;
        for (int j = 0; j < rows.Fields().count(); ++j) {
            const QVariant value = rows.Fields()[j].Value();
            nulls += value.isNull() ? 1 : 0;
            // ValueOrDefault turns NULL into an empty string, so both the NULLs and the empty city
            // print as nothing between the bars.
            values << ValueOrDefault(value, QString()).toString();
        }
        seen << values.join('|');
        rows.MoveNext();
    }
    QVERIFY(rows.Eof());
    QCOMPARE(seen, (QStringList{"1|Ann|Oslo", "2||", "3|Bo|"}));
    QCOMPARE(nulls, 2); // the empty city of row 2 is not null
    rows.Close();
    QVERIFY(!rows.isOpen());

    // Uncounted: the same rows after one statement, and no count.
    SqlLog log;
    // The log starts here, so it holds only what this second Open sends: the statement itself,
    // with no counting query, and RecordCount answers -1 while the first row can still be read.
    rows.setCounted(false);
    rows.Open("SELECT name FROM people ORDER BY id", session);
    QCOMPARE(log.lines, QStringList{"SELECT name FROM people ORDER BY id"});
    QCOMPARE(rows.RecordCount(), -1);
    // Fields(0) reads the first column of the current row, which is the row with id 1 after the
    // ORDER BY.
    QCOMPARE(rows.Fields(0).Value().toString(), QString("Ann"));
}

void TestDbSession::emptyResultIsAtEndAtOnce()
{
    DbSession session;
    session.Open(connectionTo(m_db));
    // Execute returns a result set that is already open; on an empty table it is at Eof at once
    // but still reports its one column.
    DbResultSet rows = session.Execute("select * from empty_one");
    QCOMPARE(rows.RecordCount(), 0);
    QVERIFY(rows.Eof());
    QCOMPARE(rows.Fields().count(), 1);
}

void TestDbSession::readingPastTheEndFails()
{
    DbSession session;
    session.Open(connectionTo(m_db));
    DbResultSet rows = session.Execute("SELECT name FROM people WHERE id = 1");
    QCOMPARE(rows.Fields(0).Value().toString(), QString("Ann"));
    // Fields(1) is beyond the single column of this query, so it throws rather than returning an
    // empty value.
    QVERIFY_THROWS_EXCEPTION(DbError, rows.Fields(1));
    rows.MoveNext();
    QVERIFY(rows.Eof());
    // At Eof there is no current row: reading a field and moving again both throw.
    QVERIFY_THROWS_EXCEPTION(DbError, rows.Fields(0));
    QVERIFY_THROWS_EXCEPTION(DbError, rows.MoveNext());
    rows.Close();
    // After Close, even RecordCount throws.
    QVERIFY_THROWS_EXCEPTION(DbError, rows.RecordCount());
}

void TestDbSession::failuresCarryTheDriversText()
{
    DbSession session;
    // Execute on a session that was never opened throws.
    QVERIFY_THROWS_EXCEPTION(DbError, session.Execute("SELECT 1")); // not open
    session.Open(connectionTo(m_db));
    // The driver's own message must appear in the failure text.
    VERIFY_FAILS_WITH(session.Execute("SELECT * FROM no_such_table"), "no such table: no_such_table");
    VERIFY_FAILS_WITH(session.Execute("CREATE TABLE people (x INT)"), "already exists");
}

void TestDbSession::executeRunsStatementsAndTracesThem()
{
    // The log is made before the session and read after the session's block ends, so it sees every
    // statement the session sent.
    SqlLog log;
    {
        DbSession session;
        session.Open(connectionTo(m_db));
        session.Execute("CREATE TABLE copy AS SELECT * FROM people");
        session.Execute("DELETE FROM copy WHERE id = 2");
        DbResultSet rest = session.Execute("SELECT COUNT(*) FROM copy");
        QCOMPARE(rest.Fields(0).Value().toInt(), 2);
    }
    QVERIFY(log.lines.contains("CREATE TABLE copy AS SELECT * FROM people"));
    QVERIFY(log.lines.contains("DELETE FROM copy WHERE id = 2"));
    QVERIFY(log.lines.contains("SELECT COUNT(*) FROM copy"));
    // Read back from the file, copy lacks row 2, so both the table and the delete reached the
    // file.
    QCOMPARE(QuerySqliteFile(m_db, "SELECT id FROM copy ORDER BY id"), (QStringList{"1", "3"}));
}

void TestDbSession::testConnectionAndDropSequence()
{
    // User and password are ignored for a SQLite target.
    QVERIFY(TestConnection({SqliteSid(m_db), "ignored", "ignored"}));
    // SQLite has no sequences: nothing is sent, nothing fails.
    DropSequence({SqliteSid(m_db), "", ""}, "TEMP_SEQ_CREATED_BY_TOLVENKARIS");
    // Dropping a sequence still needs a connection: on a missing file DropSequence throws.
    QVERIFY_THROWS_EXCEPTION(DbError, DropSequence({SqliteSid(m_dir.filePath("gone.db")), "", ""}, "S"));
}

void TestDbSession::gridModelReadsLazilyAndKeepsItsSession()
{
    const QString big = m_dir.filePath("big.db");
    // A recursive CTE makes 5000 rows, enough for several pages of the model.
    MakeSqliteFile(big, {"CREATE TABLE t (n INTEGER, label TEXT)",
                         "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 5000) "
                         "INSERT INTO t SELECT n, 'row ' || n FROM c"});
    std::unique_ptr<ResultModel> model;
    {
        DbSession session;
        session.Open(connectionTo(big));
        DbResultSet rows;
        rows.Open("SELECT * FROM \"t\"", session);
        QCOMPARE(rows.RecordCount(), 5000);
        // The model is taken while the session and the result set exist; the unique_ptr outside
        // the block keeps it after both are destroyed.
        model = rows.DataSource();
    }
    // The session handle is gone; the model still reads through its own share of the connection.
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QString("label"));
    // Before any fetchMore the model holds one page of kPageSize rows, and each fetchMore adds one
    // more page.
    QCOMPARE(model->rowCount(), ResultModel::kPageSize);
    QVERIFY(model->canFetchMore());
    model->fetchMore();
    QCOMPARE(model->rowCount(), 2 * ResultModel::kPageSize);
    // Row index 300 holds n = 301 because n starts at 1 and the rows come in the order they were
    // inserted.
    QCOMPARE(model->data(model->index(300, 1)).toString(), QString("row 301"));
    // Fetching until canFetchMore turns false must reach all 5000 rows with nothing recorded in
    // lastError.
    while (model->canFetchMore())
        model->fetchMore();
    QCOMPARE(model->rowCount(), 5000);
    QVERIFY(model->lastError().isEmpty());
}

void TestDbSession::gridModelDoesNotBlockWriters()
{
    DbSession reader;
    reader.Open(connectionTo(m_db));
    DbResultSet rows = reader.Execute("SELECT * FROM \"people\"");
    // The model is taken, and the result set closed, before the writer starts; the model still
    // shows all three rows.
    auto model = rows.DataSource();
    rows.Close();
    QCOMPARE(model->rowCount(), 3);
    DbSession writer;
    // With a one-second command timeout, the writer fails quickly if the reader's model still held
    // the file.
    writer.setCommandTimeout(1);
    writer.Open(connectionTo(m_db));
    writer.Execute("CREATE TABLE people2 AS SELECT * FROM people");
    writer.Execute("DELETE FROM people2");
    QCOMPARE(QuerySqliteFile(m_db, "SELECT COUNT(*) FROM people2"), QStringList{"0"});
}

void TestDbSession::valuesKeepTheirTypesAndBytesComeWithoutConversion()
{
    // The mixed table is added to the file init made; its column has no declared type, so SQLite
    // keeps each value in its own storage class.
    MakeSqliteFile(m_db, {"CREATE TABLE mixed (v)",
                          "INSERT INTO mixed VALUES (7), (0.1), ('Ab\u00e9 '), (x'00ff'), (NULL), (''), "
                          "(CAST(x'636166e9' AS TEXT))"});
    DbSession session;
    session.Open(connectionTo(m_db));
    DbResultSet rows = session.Execute("SELECT v FROM mixed");
    using Kind = StoredValue::Kind;
    // Only the first six rows have an expected QVariant; the seventh is checked only in its stored
    // form.
    const QList<QVariant> values{qlonglong(7), 0.1,        QString("Ab\u00e9 "), QByteArray("\x00\xff", 2),
                                 QVariant(),   QString("")};
    const QList<Kind> kinds{Kind::Integer, Kind::Real, Kind::Text, Kind::Blob, Kind::Null, Kind::Text, Kind::Text};
    const QList<QByteArray> bytes{{}, {}, "Ab\xc3\xa9 ", QByteArray("\x00\xff", 2), {}, "", "caf\xe9"};
    for (int i = 0; i < kinds.size(); ++i) {
        if (i < values.size()) {
            const QVariant got = rows.Fields(0).Value();
            // NULL must come back as a null QVariant, and other values with the same type id: 7 as
            // qlonglong, 0.1 as double.
            QCOMPARE(got.isNull(), values[i].isNull());
            if (!values[i].isNull()) {
                QCOMPARE(got.typeId(), values[i].typeId());
                QCOMPARE(got, values[i]);
            }
        }
        // As stored: texts as their bytes, not valid UTF-8 ones too.
        const StoredValue stored = rows.Stored(0);
        // The empty text is of kind Text with empty bytes, not Null.
        QCOMPARE(stored.kind, kinds[i]);
        if (kinds[i] == Kind::Text || kinds[i] == Kind::Blob)
            QCOMPARE(stored.bytes.toByteArray(), bytes[i]);
        rows.MoveNext();
    }
    QVERIFY(rows.Eof());
    // Past the last row, Stored throws just as Fields does.
    QVERIFY_THROWS_EXCEPTION(DbError, rows.Stored(0));
}

void TestDbSession::closingTheSessionEndsItsOpenResultSets()
{
    DbSession reader;
    reader.Open(connectionTo(m_db));
    DbResultSet rows = reader.Execute("SELECT * FROM people");
    QVERIFY(!rows.Eof());
    // Closing the session closes the result sets it opened, so rows is no longer open, and reading
    // from it or moving it throws.
    reader.Close();
    QVERIFY(!rows.isOpen());
    QVERIFY_THROWS_EXCEPTION(DbError, rows.Fields(0));
    QVERIFY_THROWS_EXCEPTION(DbError, rows.MoveNext());
    // Nothing of the reader holds the file any more: a writer that waits at most a second gets through.
    DbSession writer;
    writer.setCommandTimeout(1);
    writer.Open(connectionTo(m_db));
    writer.Execute("DELETE FROM people WHERE id = 3");
    // Closing a result set that the session already ended is accepted without an error.
    rows.Close();
    QCOMPARE(QuerySqliteFile(m_db, "SELECT COUNT(*) FROM people"), QStringList{"2"});
}

void TestDbSession::valueOrDefaultReplacesOnlyNull()
{
    // Only a null QVariant is replaced: an empty string and the integer 0 come back unchanged, and
    // 0 keeps its Int type.
    QCOMPARE(ValueOrDefault(QVariant(), QString()).toString(), QString());
    QVERIFY(!ValueOrDefault(QVariant(), QString("x")).isNull());
    QCOMPARE(ValueOrDefault(QVariant(QString("")), QString("fallback")).toString(), QString(""));
    QCOMPARE(ValueOrDefault(QVariant(0), QString()).toInt(), 0);
    QCOMPARE(ValueOrDefault(QVariant(0), QString()).typeId(), QMetaType::Int);
}

void TestDbSession::tableListLeavesOutInternalAndShadowTables()
{
    // A full-text table keeps its data in shadow tables (docs_data, docs_idx, ...) that are not the user's.
    MakeSqliteFile(m_db, {"CREATE VIRTUAL TABLE docs USING fts5(body)", "CREATE TABLE later (x)", "ANALYZE"});
    DbSession session;
    session.Open(connectionTo(m_db));
    QStringList tables;
    // The dialect's table-list query runs through the same session; ANALYZE made SQLite's
    // statistics tables, which are left out together with the fts5 shadow tables.
    for (DbResultSet rows = session.Execute(session.dialect().tableList()); !rows.Eof(); rows.MoveNext())
        tables << rows.Fields(0).Value().toString();
    // The expected list is in the order the tables were made: the two from init, then docs and
    // later.
    QCOMPARE(tables, (QStringList{"people", "empty_one", "docs", "later"}));
}

void TestDbSession::fileSystemCausesAreNamed_data()
{
    QTest::addColumn<QString>("sqlite");
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<QString>("says");
    // Each row gives an SQLite error text, whether the file still exists, and a part that the
    // explanation must contain.
    QTest::newRow("read-only") << "attempt to write a readonly database" << true << "is read-only";
    QTest::newRow("disk full") << "database or disk is full" << true << "is full";
    // A disk I/O error on a path that no longer exists is explained as a moved or deleted file.
    QTest::newRow("moved") << "disk I/O error" << false << "was moved or deleted";
    QTest::newRow("held by another program") << "database is locked" << true << "Another program holds";
    // A text that matches none of the known causes is passed on as SQLite wrote it.
    QTest::newRow("anything else, as SQLite says it") << "no such table: x" << true << "no such table: x";
}

void TestDbSession::fileSystemCausesAreNamed()
{
    QFETCH(QString, sqlite);
    QFETCH(bool, fileThere);
    QFETCH(QString, says);
    // The path is the test's own file, or one never created when the row needs the file to be
    // gone.
    const QString explained = ExplainSqliteFailure(sqlite, fileThere ? m_db : m_dir.filePath("gone.db"));
    QVERIFY2(explained.contains(says), qPrintable(explained));
}

QTEST_GUILESS_MAIN(TestDbSession)
#include "tst_dbsession.moc"
