/*
 * Runs the command-line program as a separate process against SQLite files, and once against a
 * PostgreSQL server, checking its exit statuses, what it prints on standard output and standard
 * error, and what it leaves in the database. Each test function gets a fresh database file and its
 * own configuration folder from init, holding a settings file whose stored connection points at
 * that file, so runs given no --source use it. runCli starts the process with that folder and a C
 * locale, optionally hands it a password through an environment variable, and can send a signal
 * mid-run. Files are compared by hash, or by listing sqlite_master, to tell "nothing written" from
 * "these tables made".
 */
#include <csignal>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "cli/cliarguments.h"
#include "db/connectionstring.h"
#include "db/dbsession.h"
#include "testsupport.h"

namespace {

// What one run of the program gave back: its exit code and both output streams, read in full after
// it ends.
struct Outcome
{
    // Stays -1 when the process did not end normally (crashed, killed by a signal or timed out),
    // so a test expecting a signal's shell status only passes when the program itself exits with
    // that code.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the command line as a user would, with the settings of a configuration folder of its own (and no
// language, so the C locale's). With a signal, sends it once the run has waited signalAfterMs.
Outcome runCli(const QStringList& arguments, const QString& configFolder, const QString& password = {}, int signal = 0,
               int signalAfterMs = 0)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program reads its settings file from this folder, which is where init writes the stored
    // connection.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
    // Without a language the program formats in the C locale, which the expected texts rely on,
    // such as "1,200" with a comma separator.
    environment.remove(QStringLiteral("LANG"));
    environment.remove(QStringLiteral("LC_ALL"));
    // A default-constructed QString is null, so leaving password out sets no variable at all; an
    // empty but non-null string would still set it, to nothing.
    if (!password.isNull())
        environment.insert(QStringLiteral("TEST_DB_PASSWORD"), password);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VERALLION_CLI), arguments);
    // The signal is only sent if the process did start; the wait gives the run time to reach the
    // point under test, such as a lock wait.
    if (signal != 0 && process.waitForStarted()) {
        QTest::qWait(signalAfterMs);
        ::kill(pid_t(process.processId()), signal);
    }
    // After 60 seconds the process is abandoned; a run still going then has no normal exit, so its
    // status comes back as -1.
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// SHA-256 of the file's bytes, taken before and after a run to show that not one byte was written.
QByteArray hashOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void exitStatuses_data();
    void exitStatuses();
    void argumentsAsRead_data();
    void argumentsAsRead();
    void jsonIsOneObjectAndNothingElse();
    void jsonIsOneObjectAlsoOnFailure_data();
    void jsonIsOneObjectAlsoOnFailure();
    void jsonKeepsValuesAndColumnOrder_data();
    void jsonKeepsValuesAndColumnOrder();
    void signalsStopTheRunWithTheirStatus_data();
    void signalsStopTheRunWithTheirStatus();
    void examplesRunOnTheDemo();

private:
    QTemporaryDir m_dir;
    QString m_db;
    QString m_config;
    int m_count = 0;
};

void TestCli::init()
{
    // The counter gives every test function and data row a file of its own; all of them stay in
    // the temporary folder until the test object is destroyed.
    m_db = m_dir.filePath(QStringLiteral("cli%1.db").arg(++m_count));
    // people has four rows: ('Ann','Oslo') twice exactly, plus 'ann ', which only trimming and
    // ignoring case put in that group. In big, i runs 1 to 1200 and i % 1100 gives 1..1099, then
    // 0, then 1..100 again, so 1,200 rows are read and 100 are duplicates.
    MakeSqliteFile(m_db, {"CREATE TABLE people (name TEXT, city TEXT)",
                          "INSERT INTO people VALUES ('Ann','Oslo'),('ann ','Oslo'),('Bo','Rome'),('Ann','Oslo')",
                          "CREATE TABLE taken (x TEXT)", "INSERT INTO taken VALUES ('mine')",
                          "CREATE TABLE odd (\"a,b\" TEXT, \" c\" TEXT)",
                          "INSERT INTO odd VALUES ('1', 'x'), ('1', 'y'), ('1', 'x')",
                          "CREATE VIEW people_view AS SELECT * FROM people", "CREATE TABLE big (k INTEGER)",
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                          "INSERT INTO big SELECT i % 1100 FROM n"});
    // The wizard's stored connection, which the command line takes when given none.
    m_config = m_dir.filePath(QStringLiteral("config%1").arg(m_count));
    // The folder must exist before the settings file can be written into it.
    QDir().mkpath(m_config);
    QFile ini(m_config + QStringLiteral("/Kestrovan.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Verallion]\nOracleSID=sqlite:%1\n").arg(m_db).toUtf8());
}

void TestCli::exitStatuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");
    // Also read as a rule: an empty list means the file's hash must be unchanged, so no table may
    // appear either.
    QTest::addColumn<QStringList>("tables"); // the file's tables afterwards; empty: unchanged to the byte
    const QStringList base{"--table", "people", "--keys", "name,city"};
    // The tables in sqlite_master order after init; the view is left out because the check only
    // lists type 'table'.
    const QStringList before{"people", "taken", "odd", "big"};
    // With the default name the new table is the chosen one's with 2 appended; only the two exact
    // ('Ann','Oslo') rows match, so 4 are read, 1 removed and 3 kept.
    QTest::newRow("done, the stored connection") << base << 0 << "Rows read: 4; duplicates removed: 1; rows kept: 3."
                                                 << "" << before + QStringList{"people2"};
    // Trimming and ignoring case make 'ann ' a third member of the Ann group: 2 removed, 2 kept,
    // and the removed rows land in "gone" next to the new "p".
    QTest::newRow("options, and the removed rows kept")
        << base + QStringList{"--trim", "--ignore-case", "--keep", "last", "--new", "p", "--removed-to", "gone"} << 0
        << "duplicates removed: 2; rows kept: 2."
        << "" << before + QStringList{"p", "gone"};
    QTest::newRow("names as written: a comma and a blank in double quotes")
        << QStringList{"--table", "odd", "--keys", "\"a,b\",\" c\""} << 0 << "duplicates removed: 1"
        << "" << before + QStringList{"odd2"};
    // The leading blank is kept, so the key names a column that does not exist and the run is
    // refused with status 3 before anything is made.
    QTest::newRow("names as written: a blank is part of the name")
        << QStringList{"--table", "people", "--keys", " name"} << 3 << ""
        << "no column named  name" << QStringList{};
    QTest::newRow("usage: a quoted name never closed") << QStringList{"--table", "odd", "--keys", "\"a,b"} << 2 << ""
                                                       << "never closed" << QStringList{};
    QTest::newRow("dry run: counts and groups, no byte written")
        << base + QStringList{"--dry-run", "--trim", "--ignore-case"} << 0
        << "duplicates that would be removed: 2 (groups: 1)"
        << "" << QStringList{};
    QTest::newRow("whole rows without --keys, and said so")
        << QStringList{"--table", "people"} << 0 << "every column is equal (name, city)"
        << "" << before + QStringList{"people2"};
    // "^$" is a sentinel, not a pattern: exitStatuses then requires standard output to be exactly
    // empty, which -q must give.
    QTest::newRow("short forms, none of a repeated group kept, quietly")
        << QStringList{"-t", "people", "-k", "name,city", "--keep", "none", "-n", "p", "-q"} << 0 << "^$"
        << "" << before + QStringList{"p"};
    QTest::newRow("a view as the source")
        << QStringList{"-t", "people_view", "-k", "name"} << 0 << "duplicates removed: 1"
        << "" << before + QStringList{"people_view2"};
    QTest::newRow("a table named with its schema")
        << QStringList{"-t", "main.people", "-k", "name,city"} << 0 << "rows kept: 3."
        << "" << before + QStringList{"people2"};
    QTest::newRow("the server plan asked for")
        << base + QStringList{"--plan", "server", "--memory-budget", "1"} << 0 << "rows kept: 3."
        << "" << before + QStringList{"people2"};
    QTest::newRow("counts with thousands separators")
        << QStringList{"-t", "big", "-k", "k", "--dry-run"} << 0 << "Rows read: 1,200;"
        << "" << QStringList{};
    // Tables are listed one per line in sqlite_master order, with the view left out.
    QTest::newRow("listing the tables") << QStringList{"--list-tables"} << 0 << "people\ntaken\nodd\nbig\n"
                                        << "" << QStringList{};
    QTest::newRow("listing the columns") << QStringList{"--list-columns", "-t", "people"} << 0
                                         << "name\tTEXT\ncity\tTEXT\n"
                                         << "" << QStringList{};
    QTest::newRow("refused: a mistyped table, the closest named") << QStringList{"-t", "peple", "-k", "name"} << 3 << ""
                                                                  << "Did you mean people?" << QStringList{};
    QTest::newRow("refused: a mistyped column, the closest named")
        << QStringList{"-t", "people", "-k", "citi"} << 3 << ""
        << "Did you mean city?" << QStringList{};
    QTest::newRow("usage: a mistyped option, the closest named") << base + QStringList{"--dryrun"} << 2 << ""
                                                                 << "Did you mean --dry-run?" << QStringList{};
    QTest::newRow("usage: a single-value option given twice") << base + QStringList{"-t", "taken"} << 2 << ""
                                                              << "--table was given more than once" << QStringList{};
    QTest::newRow("usage: an order column with none kept")
        << base + QStringList{"--keep", "none", "--order-by", "city"} << 2 << ""
        << "--order-by" << QStringList{};
    // Standard input here is no terminal, so asking for a password to be typed is a usage error
    // rather than a read from the pipe.
    QTest::newRow("usage: a password is never read from a pipe") << base + QStringList{"--password"} << 2 << ""
                                                                 << "standard input is none" << QStringList{};
    QTest::newRow("usage: in place, with nowhere to keep the removed rows")
        << base + QStringList{"--in-place"} << 2 << ""
        << "--removed-to" << QStringList{};
    QTest::newRow("in place, dry run: the counts, no byte written")
        << base + QStringList{"--in-place", "--removed-to", "gone", "--dry-run"} << 0
        << "duplicates that would be removed: 1"
        << "" << QStringList{};
    QTest::newRow("usage: an unknown option") << base + QStringList{"--fast"} << 2 << ""
                                              << "fast" << QStringList{};
    QTest::newRow("usage: the password's variable is not set")
        << base + QStringList{"--password-env", "NO_SUCH_VARIABLE_HERE"} << 2 << ""
        << "NO_SUCH_VARIABLE_HERE" << QStringList{};
    QTest::newRow("refused: an existing table without --replace") << base + QStringList{"--new", "taken"} << 3 << ""
                                                                  << "--replace" << QStringList{};
    QTest::newRow("refused: removed rows into the chosen table")
        << base + QStringList{"--removed-to", "people"} << 3 << ""
        << "chosen table" << QStringList{};
    // The replaced table is dropped and made again, so it moves to the end of the sqlite_master
    // order.
    QTest::newRow("replaced with --replace")
        << base + QStringList{"--new", "taken", "--replace"} << 0 << "rows kept: 3."
        << "" << QStringList{"people", "odd", "big", "taken"};
    QTest::newRow("refused: no such column, nothing made")
        << QStringList{"--table", "people", "--keys", "nope"} << 3 << ""
        << "no column named nope" << QStringList{};
    QTest::newRow("refused: no such table") << QStringList{"--table", "nobody", "--keys", "a"} << 3 << ""
                                            << "nobody was not found" << QStringList{};
    // A name differing only in letter case still counts as the chosen table, so replacing it is
    // refused.
    QTest::newRow("refused: the chosen table's name in other letter case")
        << base + QStringList{"--new", "PEOPLE", "--replace"} << 3 << ""
        << "chosen table" << QStringList{};
}

void TestCli::exitStatuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);
    QFETCH(QStringList, tables);
    const QByteArray before = hashOf(m_db);
    const Outcome outcome = runCli(arguments, m_config);
    QCOMPARE(outcome.status, status);
    // The "^$" sentinel selects an exact comparison with empty output; any other value only has to
    // be contained.
    if (stdoutHas == QLatin1String("^$"))
        QCOMPARE(outcome.out, QByteArray());
    else
        QVERIFY2(QString::fromUtf8(outcome.out).contains(stdoutHas), outcome.out.constData());
    QVERIFY2(QString::fromUtf8(outcome.err).contains(stderrHas), outcome.err.constData());
    // A successful run with no terminal writes nothing to standard error; only failures go there.
    if (status == 0)
        QVERIFY2(outcome.err.isEmpty(), outcome.err.constData()); // no terminal: nothing there but errors
    if (tables.isEmpty())
        QCOMPARE(hashOf(m_db), before);
    else
        QCOMPARE(QuerySqliteFile(m_db, "SELECT name FROM sqlite_master WHERE type = 'table'"), tables);
    // Every row, refused or not, must leave the chosen table with its four rows.
    QCOMPARE(QuerySqliteFile(m_db, "SELECT count(*) FROM people"), QStringList{"4"});
}

// Parsed by a JSON parser: one object, with the counts, on a connection given in full.
void TestCli::jsonIsOneObjectAndNothingElse()
{
    // The full connection is on the command line and the settings folder does not exist, so
    // nothing stored is used; the password comes through the variable that runCli sets from its
    // third argument.
    const QStringList connection{"--source", SqliteSid(m_db), "--user", "me", "--password-env", "TEST_DB_PASSWORD"};
    // The dry run goes first on the same file; since it writes nothing, the real run still gets
    // people2 as its new table's name.
    for (const bool dryRun : {true, false}) {
        QStringList arguments = connection + QStringList{"--table", "people", "--keys", "name", "--json", "--show-sql"};
        if (dryRun)
            arguments << "--dry-run";
        const Outcome outcome = runCli(arguments, m_dir.filePath("no-settings"), "secret");
        QCOMPARE(outcome.status, 0);
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(outcome.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.value("rowsRead").toInt(), 4);
        QCOMPARE(object.value("duplicatesRemoved").toInt(), 1);
        QCOMPARE(object.value("rowsKept").toInt(), 3);
        QCOMPARE(object.value("newTable").toString(), QString("people2"));
        QVERIFY(object.value("completed").toBool());
        // Only the dry run lists the groups it would remove.
        QCOMPARE(object.contains("groups"), dryRun);
        if (dryRun) {
            const QJsonObject group = object.value("groups").toArray().at(0).toObject();
            QCOMPARE(group.value("kept").toObject().value("city").toString(), QString("Oslo"));
            QCOMPARE(group.value("repeats").toArray().size(), 1);
            // The dry run prints the statements a real run would send; with --show-sql they go to
            // standard error so standard output stays a single JSON document.
            QVERIFY(outcome.err.contains("CREATE TABLE \"main\".\"people2\"")); // what a run would send
        }
        QVERIFY(outcome.err.contains("SELECT")); // the statements went to standard error
    }
}

void TestCli::argumentsAsRead_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("usageError"); // a part of it; empty: none
    const QString url = QStringLiteral("postgresql://clerk@db.example.com/sales");
    QTest::newRow("the user of a URL where --user is absent") << QStringList{"--source", url, "-t", "t"} << ""
                                                              << "t"
                                                              << "clerk"
                                                              << "";
    QTest::newRow("--user over the user of a URL") << QStringList{"--source", url, "--user", "boss", "-t", "t"} << ""
                                                   << "t"
                                                   << "boss"
                                                   << "";
    QTest::newRow("schema and table") << QStringList{"--source", url, "-t", "sales.orders"} << "sales"
                                      << "orders"
                                      << "clerk"
                                      << "";
    QTest::newRow("a name holding a dot, in double quotes")
        << QStringList{"--source", url, "-t", "\"sales.2024\""} << ""
        << "sales.2024"
        << "clerk"
        << "";
    QTest::newRow("usage: a name of three parts") << QStringList{"--source", url, "-t", "a.b.c"} << ""
                                                  << ""
                                                  << ""
                                                  << "more than one dot";
}

void TestCli::argumentsAsRead()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QString, user);
    QFETCH(QString, usageError);
    // Only the argument parser is called here, with no process and no connection, so the server
    // named in the URL is never reached.
    const CliArguments read = ReadCliArguments(arguments);
    QVERIFY2(usageError.isEmpty() ? read.usageError.isEmpty() : read.usageError.contains(usageError),
             qPrintable(read.usageError));
    if (!usageError.isEmpty())
        return;
    QCOMPARE(read.source.schema, schema);
    QCOMPARE(read.source.name, table);
    QCOMPARE(read.request.settings.user, user);
}

void TestCli::jsonIsOneObjectAlsoOnFailure_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("tablesMade");
    // In these rows the statuses mean 2 for usage errors, 3 for refusals and 1 for a failure to
    // connect or to run, matching exitStatuses.
    QTest::newRow("usage error") << QStringList{"-t", "people", "--keep", "some"} << 2 << "--keep takes"
                                 << QStringList{};
    QTest::newRow("a mistyped table") << QStringList{"-t", "peopel"} << 3 << "Did you mean people?" << QStringList{};
    QTest::newRow("a table in the way") << QStringList{"-t", "people", "-n", "taken"} << 3 << "--replace"
                                        << QStringList{};
    QTest::newRow("no database there") << QStringList{"--source", "sqlite:/no/such/file.db", "-t", "people"} << 1
                                       << "Could not connect" << QStringList{};
    // A view holds the name, and --replace does not make the table take it, so the run fails while
    // making it with status 1.
    QTest::newRow("a run that fails when it makes the table")
        << QStringList{"-t", "people", "-n", "people_view", "--replace"} << 1 << "was not made" << QStringList{};
}

// Exactly one object on standard output whatever happens, with the exit status and the reason in words.
void TestCli::jsonIsOneObjectAlsoOnFailure()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(QStringList, tablesMade);
    const Outcome outcome = runCli(arguments + QStringList{"--json"}, m_config);
    QCOMPARE(outcome.status, status);
    QJsonParseError parsed;
    const QJsonObject object = QJsonDocument::fromJson(outcome.out, &parsed).object();
    QCOMPARE(parsed.error, QJsonParseError::NoError);
    QCOMPARE(object.value("completed"), QJsonValue(false));
    QCOMPARE(object.value("exitStatus").toInt(), status);
    QVERIFY2(object.value("error").toString().contains(error), outcome.out.constData());
    // No row leaves a table behind, so the reported list must be empty.
    QCOMPARE(object.value("tablesMade").toVariant().toStringList(), tablesMade);
    QVERIFY(!outcome.err.isEmpty()); // said in words there as well
}

// Integers of any size exactly, blobs apart from texts, rows in the table's column order.
void TestCli::jsonKeepsValuesAndColumnOrder_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QStringList>("statements"); // each row twice, so that every row is in a sample group
    QTest::addColumn<QStringList>("rows");       // the sample rows as written
    // Both extremes of a signed 64-bit integer must come out exactly, which a conversion through
    // double would not give; the blob must become an object while the text of the same characters
    // stays a string.
    QTest::newRow("SQLite: integers exact at both ends, blobs apart from texts")
        << false
        << QStringList{"CREATE TABLE vals (zeta INTEGER, alpha BLOB, mid TEXT, r REAL)",
                       "INSERT INTO vals VALUES (-9223372036854775808, x'616263', '\\x616263', 0.1), "
                       "(-9223372036854775808, x'616263', '\\x616263', 0.1), "
                       "(9223372036854775807, NULL, NULL, 1e300), (9223372036854775807, NULL, NULL, 1e300)"}
        << QStringList{R"({"zeta":-9223372036854775808,"alpha":{"base64":"YWJj"},"mid":"\\x616263","r":0.1})",
                       R"({"zeta":9223372036854775807,"alpha":null,"mid":null,"r":1e+300})"};
    // The schema is dropped first so that a leftover from an earlier run does not make the setup
    // fail.
    QTest::newRow("PostgreSQL: numerics of any size as numbers, in a schema of its own")
        << true
        << QStringList{"DROP SCHEMA IF EXISTS clijson CASCADE", "CREATE SCHEMA clijson",
                       "CREATE TABLE clijson.vals (zeta numeric, alpha bytea, mid text)",
                       "INSERT INTO clijson.vals VALUES (123456789012345678901234567890.5, '\\x616263', "
                       "'\\x616263'), (123456789012345678901234567890.5, '\\x616263', '\\x616263')"}
        << QStringList{R"({"zeta":123456789012345678901234567890.5,"alpha":{"base64":"YWJj"},"mid":"\\x616263"})"};
}

// Values exactly, blobs apart from texts, rows in the table's column order.
void TestCli::jsonKeepsValuesAndColumnOrder()
{
    QFETCH(bool, postgres);
    QFETCH(QStringList, statements);
    QFETCH(QStringList, rows);
    QStringList arguments{"-t", "vals", "--dry-run", "--json"};
    QString password;
    if (postgres) {
        // Skips, or fails under CI, and leaves the test function when no server is configured.
        REQUIRE_POSTGRES_SERVER();
        const ConnectionSettings settings = PostgresTestSettings();
        DbSession session;
        session.Open(BuildConnectionString(settings));
        for (const QString& statement : std::as_const(statements))
            session.Execute(statement);
        arguments = QStringList{"--source",         settings.sid, "--user",       settings.user, "--password-env",
                                "TEST_DB_PASSWORD", "-t",         "clijson.vals", "--dry-run",   "--json"};
        // The server's password reaches the program only through the environment variable named by
        // --password-env.
        password = settings.password;
    } else {
        // Adds the vals table to this test's fresh file, next to the tables init made.
        MakeSqliteFile(m_db, statements);
    }
    const Outcome outcome = runCli(arguments, m_config, password);
    QCOMPARE(outcome.status, 0);
    for (const QString& row : std::as_const(rows))
        QVERIFY2(outcome.out.contains(row.toUtf8()), outcome.out.constData());
    // alpha would come first in name order, so this proves the columns follow the table's own
    // order.
    QVERIFY2(outcome.out.contains(R"("columns":["zeta","alpha","mid")"), outcome.out.constData());
    QVERIFY(QJsonDocument::fromJson(outcome.out).isObject());
}

void TestCli::signalsStopTheRunWithTheirStatus_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    // The expected statuses are 128 plus the signal's number: 2 for SIGINT, 15 for SIGTERM.
    QTest::newRow("Ctrl+C") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
}

// While the run waits for another program's write lock, the signal cancels it: nothing is left, and the
// status is the shell's 128 + the signal.
void TestCli::signalsStopTheRunWithTheirStatus()
{
    QFETCH(int, signal);
    QFETCH(int, status);
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(m_db);
        QVERIFY(holder.open());
        Outcome outcome;
        {
            // The inner scope destroys the query before the connection is closed.
            QSqlQuery hold(holder);
            // Taking the write lock here makes the run wait for it, so the signal arrives while
            // the run is waiting rather than after it has finished.
            QVERIFY(hold.exec("BEGIN IMMEDIATE"));
            outcome = runCli({"-t", "people", "-k", "name"}, m_config, {}, signal, 1500);
            // Releasing the lock only after the program has ended shows the signal, not the lock's
            // release, stopped the run.
            QVERIFY(hold.exec("ROLLBACK"));
        }
        QCOMPARE(outcome.status, status);
        QVERIFY2(outcome.err.contains("Cancelled: nothing was made."), outcome.err.constData());
        holder.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    // The cancelled run must leave no new table behind.
    QCOMPARE(QuerySqliteFile(m_db, "SELECT count(*) FROM sqlite_master WHERE name = 'people2'"), QStringList{"0"});
}

namespace {

// The words of a shell command line: blanks split them, quotes hold blanks and each other.
QStringList shellWords(const QString& line)
{
    // Splits like a simple shell: for example, -k "a b" gives -k and a b. There are no backslash
    // escapes, and a quote of the other kind inside quotes is kept as a character.
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (const QChar c : line) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            // An opening quote starts a word even when nothing follows, so '' yields an empty
            // word.
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

// The commands of a text that start with the program's name, lines ending in a backslash joined to the next.
QStringList commandsIn(const QString& text)
{
    // A command starts on a line holding the program's name followed by a blank; lines joined to
    // it by a trailing backslash are taken whatever they hold, each joined with one blank.
    QStringList commands;
    QString pending;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        const bool continued = line.endsWith(u'\\');
        if (continued)
            line.chop(1);
        // Lines outside any command, such as prose and other commands, are skipped.
        if (pending.isEmpty() && !line.contains(QLatin1String("verallion-cli ")))
            continue;
        pending += line + u' ';
        if (!continued) {
            commands << pending.trimmed();
            pending.clear();
        }
    }
    return commands;
}

} // namespace

// Every example of --help (those it gives for the demo) and of the README runs on the demo database as
// printed, and exits as its comment says (0 where it says nothing).
void TestCli::examplesRunOnTheDemo()
{
    const QString demo = m_dir.filePath(QStringLiteral("demo.db"));
    QProcess sqlite;
    // The demo database is built from its SQL script with the sqlite3 program, which must be on
    // the path.
    sqlite.setStandardInputFile(QStringLiteral(VERALLION_SOURCE_DIR "/demo/demo.sql"));
    sqlite.start(QStringLiteral("sqlite3"), {demo});
    QVERIFY(sqlite.waitForFinished(60000));
    QCOMPARE(sqlite.exitCode(), 0);
    // The stored connection is pointed at the demo, since the examples name no source of their
    // own.
    QFile ini(m_config + QStringLiteral("/Kestrovan.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(QStringLiteral("[Verallion]\nOracleSID=sqlite:%1\n").arg(demo).toUtf8());
    ini.close();

    const QString help = QString::fromUtf8(runCli({"--help"}, m_config).out);
    // Only the help text between these two headings holds demo examples; the later server examples
    // need a server and are left out.
    const qsizetype from = help.indexOf(QLatin1String("Examples (on the demo database"));
    const qsizetype to = help.indexOf(QLatin1String("On a PostgreSQL server:"));
    QVERIFY(from > 0 && to > from);
    QFile readme(QStringLiteral(VERALLION_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QStringList readmeCommands;
    for (const QString& command : commandsIn(QString::fromUtf8(readme.readAll()))) {
        // Only commands that run the built binary by its path are taken from the README.
        if (command.startsWith(QLatin1String("build/src/verallion-cli")))
            readmeCommands << command;
    }
    const QStringList helpCommands = commandsIn(help.mid(from, to - from));
    // At least four commands from each source guard against the parsing silently finding none and
    // the loop passing without running anything.
    QVERIFY(helpCommands.size() >= 4);
    QVERIFY(readmeCommands.size() >= 4);
    for (const QString& command : helpCommands + readmeCommands) {
        QString line = command;
        int expected = 0;
        // A trailing "# exit 3: refused" gives the expected status: the text after "# exit " up to
        // the colon, here 3; the comment is cut off before the words are split.
        if (const qsizetype comment = line.indexOf(QLatin1String("# exit ")); comment > 0) {
            expected = line.mid(comment + 7).section(u':', 0, 0).trimmed().toInt();
            line.truncate(comment);
        }
        const QStringList words = shellWords(line);
        // The first word, the program's path as printed, is dropped, and runCli starts the built
        // binary with the remaining arguments.
        const Outcome outcome = runCli(words.mid(1), m_config);
        QVERIFY2(outcome.status == expected,
                 qPrintable(QStringLiteral("%1\nexit %2\n%3").arg(command).arg(outcome.status).arg(outcome.err)));
    }
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
