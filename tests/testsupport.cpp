/*
 * Helpers shared by the tests. They provide temporary configuration folders, a message sink that
 * records instead of showing dialogs, a capture of the SQL log category, direct reads and writes
 * of SQLite files, and tables of test data with their checks. The Add functions declare columns
 * and rows for a test's data function; FetchOptionRow, CheckKeptDefinition and CheckInPlaceRefusal
 * read them back with QFETCH, so each must run inside a test fed by the matching Add function. The
 * checks build the expected outcome with ReferenceRun, then compare it with what RunDedup
 * produces, first in a dry run and then in a real one.
 */
#include "testsupport.h"

#include <exception>

#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "core/errortrap.h"
#include "db/dberror.h"
#include "engine/backgroundrun.h"

// Points XDG_CONFIG_HOME at a config folder inside m_dir, so settings written under test land
// there. It also sets XDG_RUNTIME_DIR to a folder inside m_dir with owner-only permissions, which
// Qt expects of that folder.
TempConfig::TempConfig()
{
    // Both the presence and the value are kept, because an unset variable and an empty one differ.
    // The destructor restores or unsets the variable to match.
    m_hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QDir(m_dir.path()).filePath(QStringLiteral("config")).toUtf8());
    const QString runtime = QDir(m_dir.path()).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
}

TempConfig::~TempConfig()
{
    if (m_hadConfig)
        qputenv("XDG_CONFIG_HOME", m_previousConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

// Installs itself as the message sink and keeps the sink it replaced. The destructor puts that
// sink back, so nested recorders must end in reverse order of creation.
RecordingMessages::RecordingMessages() : m_previous(Messages::install(this)) {}

RecordingMessages::~RecordingMessages()
{
    Messages::install(m_previous);
}

// Each message is appended before onMessage runs, so a callback finds it as entries.last() and in
// texts().
void RecordingMessages::inform(QWidget*, const QString& text, const QString& details)
{
    entries.append({Kind::Information, text, details});
    if (onMessage)
        onMessage(entries.last());
}

void RecordingMessages::reportError(QWidget*, const QString& text)
{
    entries.append({Kind::ErrorReport, text, {}});
    if (onMessage)
        onMessage(entries.last());
}

// The answer is confirmAnswer, which a test sets beforehand to choose yes or no.
bool RecordingMessages::confirm(QWidget*, const QString& text)
{
    entries.append({Kind::Confirmation, text, {}});
    if (onMessage)
        onMessage(entries.last());
    return confirmAnswer;
}

QStringList RecordingMessages::texts() const
{
    QStringList result;
    for (const Entry& entry : entries)
        result << entry.text;
    return result;
}

namespace {

// The connection name includes the path, so two files never share a connection. The handle lives
// only inside the block, which lets removeDatabase run without a connection in use. A file that
// cannot be opened ends the whole test run through qFatal.
template <typename Fn> void withFile(const QString& path, Fn fn)
{
    const QString name = QStringLiteral("testsupport-") + path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
        fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

// Runs the statements in order on one connection. The first one that fails aborts with the
// statement and the driver's error text. A file that does not exist yet is created by SQLite on
// opening.
void MakeSqliteFile(const QString& path, const QStringList& statements)
{
    withFile(path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        for (const QString& statement : statements) {
            if (!query.exec(statement))
                qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        }
    });
}

// Each row comes back as its values joined by '|', with "<null>" for null. A row (1, NULL, 'a')
// reads "1|<null>|a", the form of the expected lists in the row tables.
QStringList QuerySqliteFile(const QString& path, const QString& statement)
{
    QStringList rows;
    withFile(path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        if (!query.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.value(i).isNull() ? QStringLiteral("<null>") : query.value(i).toString());
            rows << values.join(u'|');
        }
    });
    return rows;
}

// Options for a wizard that never leaves the test: random always gives 0.5, and opening a browser,
// ending the program and showing the splash all do nothing.
WizardOptions QuietWizardOptions(const QString& programFolder)
{
    WizardOptions options;
    options.programFolder = programFolder;
    options.random = [] { return 0.5; };
    options.openBrowser = [](const QString&) {};
    options.endProgram = [] {};
    options.splashShow = [] {};
    return options;
}

namespace {

// The live SqlLog. The static capture handler gets no object of its own and reads it here, so only
// one SqlLog may be live at a time.
SqlLog* g_sqlLog = nullptr;

} // namespace

// Turns on debug output of the SQL category and routes every message through capture. The earlier
// handler is kept, both to pass other messages on and to restore it later.
SqlLog::SqlLog()
{
    g_sqlLog = this;
    QLoggingCategory::setFilterRules(QStringLiteral("verallion.sql.debug=true"));
    m_previous = qInstallMessageHandler(capture);
}

SqlLog::~SqlLog()
{
    qInstallMessageHandler(m_previous);
    // The rule is set to false rather than restored to whatever it was before.
    QLoggingCategory::setFilterRules(QStringLiteral("verallion.sql.debug=false"));
    g_sqlLog = nullptr;
}

// Lines of the SQL category are stored and passed to onLine, and every other message goes to the
// earlier handler. With no live SqlLog, a message is dropped.
void SqlLog::capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_sqlLog && context.category && QByteArray(context.category) == "verallion.sql") {
        g_sqlLog->lines << message;
        if (g_sqlLog->onLine)
            g_sqlLog->onLine(message);
    } else if (g_sqlLog && g_sqlLog->m_previous)
        g_sqlLog->m_previous(type, context, message);
}

// The item texts in list order.
QStringList ItemsOf(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// A DbError gives its description, any other std::exception gives what(), and a run with nothing
// thrown gives a fixed marker. A test can therefore compare the result with an expected message in
// every case; exceptions of other types pass through.
QString FailureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const DbError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
    return QStringLiteral("(nothing was thrown)");
}

// Runs BuildDeduplicatedCopy under an ErrorTrap tagged as the Form4 button handler. Each trapped
// error's line and description are collected in the returned TrappedRun instead of being shown.
// run.result holds whatever the build returned, even after errors.
TrappedRun RunDedup(const DedupRequest& request, const DedupProgressFn& progress)
{
    TrappedRun run;
    ErrorTrap trap(LocationTag(QStringLiteral("Form4"), QStringLiteral("PushButton4_Click")),
                   [&](const QString& description, const QString&, int line) {
                       run.lines << line;
                       run.descriptions << description;
                   });
    run.result = BuildDeduplicatedCopy(request, trap, progress);
    return run;
}

// Declares the whole-run test's data: setup statements, source table, key columns, and the copy's
// expected rows as '|' lines. Rows for every engine come first, followed by rows that only one
// engine can express.
void AddWholeRunRows(DbEngine engine)
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("expected");
    const bool sqlite = engine == DbEngine::Sqlite;
    const bool postgres = engine == DbEngine::PostgreSql;
    const bool mysql = engine == DbEngine::MySql;
    // MariaDB's NUMERIC has no digits after the point unless it is given a scale.
    const QString numeric = mysql ? QStringLiteral("DOUBLE") : QStringLiteral("NUMERIC");

    // The first row of each key stays: A at 1, B at 2, C at 4. Rows 3, 5 and 6 repeat A, B and A.
    QTest::newRow("A B A C B A keeps rows 1, 2 and 4")
        << QStringList{"CREATE TABLE src (id INTEGER, k TEXT)",
                       "INSERT INTO src VALUES (1,'A'),(2,'B'),(3,'A'),(4,'C'),(5,'B'),(6,'A')"}
        << "src" << QStringList{"k"} << QStringList{"1|A", "2|B", "4|C"};
    QTest::newRow("no duplicates") << QStringList{"CREATE TABLE src (id INTEGER, k TEXT)",
                                                  "INSERT INTO src VALUES (1,'A'),(2,'B'),(3,'C')"}
                                   << "src" << QStringList{"k"} << QStringList{"1|A", "2|B", "3|C"};
    QTest::newRow("empty table") << QStringList{"CREATE TABLE src (id INTEGER, k TEXT)"} << "src" << QStringList{"k"}
                                 << QStringList{};
    // Null equals empty, so (NULL, NULL) and ('', NULL) share one key and only row 1 remains.
    QTest::newRow("every chosen column null")
        << QStringList{"CREATE TABLE src (id INTEGER, a TEXT, b REAL)",
                       "INSERT INTO src VALUES (1,NULL,NULL),(2,NULL,NULL),(3,'',NULL)"}
        << "src" << QStringList{"a", "b"} << QStringList{"1|<null>|<null>"};
    // With no option on, 'a', 'A' and 'a ' are three keys. Row 3 (empty) repeats row 2 (null) and
    // row 6 repeats row 1.
    QTest::newRow("null equals empty; case and blanks count")
        << QStringList{"CREATE TABLE src (id INTEGER, k TEXT)",
                       "INSERT INTO src VALUES (1,'a'),(2,NULL),(3,''),(4,'A'),(5,'a '),(6,'a')"}
        << "src" << QStringList{"k"} << QStringList{"1|a", "2|<null>", "4|A", "5|a "};
    QTest::newRow("null equals empty beside a number column")
        << QStringList{"CREATE TABLE src (id INTEGER, k TEXT, n " + numeric + ")",
                       "INSERT INTO src VALUES (1,NULL,NULL),(2,'',NULL),(3,'a',1.5),(4,'A',1.5),(5,'a ',1.5),"
                       "(6,'a',1.5),(7,NULL,2),(8,NULL,NULL)"}
        << "src" << QStringList{"k", "n"}
        << QStringList{"1|<null>|<null>", "3|a|1.5", "4|A|1.5", "5|a |1.5", "7|<null>|2"};
    QTest::newRow("separator inside values does not join keys")
        << QStringList{"CREATE TABLE src (a TEXT, b TEXT)", "INSERT INTO src VALUES ('a, b','c'),('a','b, c')"} << "src"
        << QStringList{"a", "b"} << QStringList{"a, b|c", "a|b, c"};
    QTest::newRow("lower-case names with blanks and apostrophes")
        << QStringList{"CREATE TABLE \"it's mine\" (\"first name\" TEXT, \"o'k\" INTEGER)",
                       "INSERT INTO \"it's mine\" VALUES ('Ann',1),('Ann',1),('Ann',2)"}
        << "it's mine" << QStringList{"first name", "o'k"} << QStringList{"Ann|1", "Ann|2"};
    QTest::newRow("mixed-case quoted table and column names")
        << QStringList{"CREATE TABLE \"Sales Q1\" (\"Id\" INTEGER, \"Customer's Name\" TEXT, \"city\" TEXT)",
                       "INSERT INTO \"Sales Q1\" VALUES (1,'Ann','Oslo'),(2,'Ann','Bergen'),(3,'Ann','Oslo')"}
        << "Sales Q1" << QStringList{"Customer's Name", "city"} << QStringList{"1|Ann|Oslo", "2|Ann|Bergen"};
    // User columns named like SQLite's row identity are plain data. The expected rows keep
    // insertion order rather than the order of the rowid column's values.
    QTest::newRow("columns named rowid, _rowid_ and oid")
        << QStringList{"CREATE TABLE src (rowid INT, _rowid_ INT, oid INT, k TEXT)",
                       "INSERT INTO src VALUES (30,1,1,'A'),(20,1,1,'B'),(10,1,1,'A'),(5,1,1,'B'),(1,2,2,'C')"}
        << "src" << QStringList{"k", "oid"} << QStringList{"30|1|1|A", "20|1|1|B", "1|2|2|C"};
    // A view has no row identity: its rows are numbered by a plain read in the run's snapshot.
    QTest::newRow("a view as the source")
        << QStringList{"CREATE TABLE base (id INTEGER, k TEXT)", "INSERT INTO base VALUES (1,'a'),(2,'b'),(3,'a')",
                       "CREATE VIEW base_view AS SELECT id, k FROM base WHERE id > 0"}
        << "base_view" << QStringList{"k"} << QStringList{"1|a", "2|b"};
    // The table listed is the table read, whatever else the database could take the name for.
    QTest::newRow("a table named like the run's own set of rows left out")
        << QStringList{"CREATE TABLE verallion_excluded (id INTEGER, k TEXT)",
                       "INSERT INTO verallion_excluded VALUES (1,'A'),(2,'A'),(3,'B')"}
        << "verallion_excluded" << QStringList{"k"} << QStringList{"1|A", "3|B"};
    if (postgres) {
        QTest::newRow("a table named like a system catalogue's table")
            << QStringList{"SET search_path = \"$user\", pg_catalog", "CREATE TABLE pg_am (id integer, amname text)",
                           "INSERT INTO pg_am VALUES (1,'x'),(2,'x'),(3,'y')", "RESET search_path"}
            << "pg_am" << QStringList{"amname"} << QStringList{"1|x", "3|y"};
    }
    if (sqlite) {
        QTest::newRow("a column named rowid") << QStringList{"CREATE TABLE src (rowid TEXT, k TEXT)",
                                                             "INSERT INTO src VALUES ('x','A'),('y','A'),('z','B')"}
                                              << "src" << QStringList{"k"} << QStringList{"x|A", "z|B"};
        QTest::newRow("table without rowid")
            << QStringList{"CREATE TABLE src (id INTEGER PRIMARY KEY, k TEXT) WITHOUT ROWID",
                           "INSERT INTO src VALUES (3,'A'),(1,'B'),(2,'A'),(4,'B'),(5,'C')"}
            << "src" << QStringList{"k"} << QStringList{"1|B", "2|A", "5|C"};
        QTest::newRow("table without rowid holding a column of the temporary column's name")
            << QStringList{"CREATE TABLE src (id INTEGER PRIMARY KEY, TEMP_COLUMN_CREATED_BY_TOLVENKARIS INT, k) "
                           "WITHOUT ROWID",
                           "INSERT INTO src VALUES (1,7,'a'),(2,7,'b'),(3,7,'a'),(4,7,'c')"}
            << "src" << QStringList{"k"} << QStringList{"1|7|a", "2|7|b", "4|7|c"};
        QTest::newRow("a generated column named rowid")
            << QStringList{"CREATE TABLE src (customer TEXT, amount REAL, rowid INT AS (1))",
                           "INSERT INTO src VALUES ('a',1),('b',2),('a',1)"}
            << "src" << QStringList{"customer", "amount"} << QStringList{"a|1|1", "b|2|1"};
        // Shown through Qt, which turns each invalid byte into U+FFFD; the file keeps them apart.
        QTest::newRow("texts that are not UTF-8 in a column without text affinity")
            << QStringList{"CREATE TABLE src (id INTEGER, name STRING)",
                           "INSERT INTO src VALUES (1, CAST(X'636166E9' AS TEXT)), (2, CAST(X'636166E8' AS TEXT)), "
                           "(3, CAST(X'636166EA' AS TEXT)), (4, CAST(X'636166E9' AS TEXT))"}
            << "src" << QStringList{"name"} << QStringList{"1|caf\uFFFD", "2|caf\uFFFD", "3|caf\uFFFD"};
        // The real 1e16 and the integer 10000000000000000 form one key, so row 2 goes. A blob and
        // a text of the same bytes do not, so rows 3 and 4 both stay.
        QTest::newRow("a real and an integer of one value; a blob and a text of the same bytes")
            << QStringList{"CREATE TABLE src (id INTEGER, v)",
                           "INSERT INTO src VALUES (1, 1e16), (2, 10000000000000000), (3, X'61'), (4, 'a')"}
            << "src" << QStringList{"v"} << QStringList{"1|1e+16", "3|a", "4|a"};
        // The highest rowid says nothing of the number of rows here: nothing may be sized by it.
        QTest::newRow("rowids far apart, the largest among them")
            << QStringList{"CREATE TABLE src (id INTEGER, k TEXT)",
                           "INSERT INTO src (rowid, id, k) VALUES (9223372036854775807,1,'a'),(1,2,'a'),(-5,3,'b'),"
                           "(4611686018427387904,4,'b')"}
            << "src" << QStringList{"k"} << QStringList{"3|b", "2|a"};
        // The key is the lower-case column only, and 0.1 + 0.2 and 0.3 are different doubles, so
        // both rows stay.
        QTest::newRow("column names that differ beyond ASCII case")
            << QStringList{"CREATE TABLE src (id INTEGER, \"\u00c4\" TEXT, \"\u00e4\" INTEGER)",
                           "INSERT INTO src VALUES (1, 'x', 0.1 + 0.2), (2, 'x', 0.3)"}
            << "src" << QStringList{"\u00e4"} << QStringList{"1|x|0.30000000000000004", "2|x|0.3"};
    }
    if (postgres) {
        QTest::newRow("large numbers that a double cannot tell apart")
            << QStringList{"CREATE TABLE src (id integer, n numeric)",
                           "INSERT INTO src VALUES (1, 12345678901234567890), (2, 12345678901234567891), "
                           "(3, 12345678901234567890)"}
            << "src" << QStringList{"n"} << QStringList{"1|12345678901234567890", "2|12345678901234567891"};
        // 1.0, 1.00 and 1 are one number, and 0 and -0 are one real, so rows 2 and 3 repeat row 1
        // and only row 4 adds a key.
        QTest::newRow("equal numbers of different scales and zeros of both signs")
            << QStringList{"CREATE TABLE src (id integer, n numeric, f double precision)",
                           "INSERT INTO src VALUES (1, 1.0, 0), (2, 1.00, '-0'), (3, 1, 0), (4, 2, 0)"}
            << "src" << QStringList{"n", "f"} << QStringList{"1|1.0|0", "4|2|0"};
        QTest::newRow("dates and reals")
            << QStringList{"CREATE TABLE src (id integer, d date, r double precision)",
                           "INSERT INTO src VALUES (1,'2026-01-02',0.1),(2,'2026-01-02',0.1),(3,'2026-01-03',0.1),"
                           "(4,'2026-01-02',0.30000000000000004),(5,'2026-01-02',0.3)"}
            << "src" << QStringList{"d", "r"}
            << QStringList{"1|2026-01-02|0.1", "3|2026-01-03|0.1", "4|2026-01-02|0.30000000000000004",
                           "5|2026-01-02|0.3"};
    }
    if (mysql) {
        // The default collation takes 'a', 'A', 'a ' and 'ä' for one text; the key is compared by its bytes.
        QTest::newRow("texts that the column's collation takes for one")
            << QStringList{"CREATE TABLE src (id INTEGER, k VARCHAR(10) COLLATE utf8mb4_general_ci, c CHAR(3))",
                           "INSERT INTO src VALUES (1,'a','x'),(2,'A','x'),(3,'a ','x'),(4,'\u00e4','x'),(5,'a','x ')"}
            << "src" << QStringList{"k", "c"} << QStringList{"1|a|x", "2|A|x", "3|a |x", "4|\u00e4|x"};
        // DECIMAL(10,3) stores 1.5 and 1.50 alike as 1.500, so row 2 repeats row 1. A different
        // bit value, binary byte or microsecond each makes rows 3, 4 and 5 new keys.
        QTest::newRow("decimals of different scales, bits, bytes and microseconds")
            << QStringList{"CREATE TABLE src (id INTEGER, n DECIMAL(10,3), b BIT(4), y VARBINARY(4), t DATETIME(6))",
                           "INSERT INTO src VALUES (1,1.5,1,'a','2026-01-02 03:04:05.000001'),"
                           "(2,1.50,1,'a','2026-01-02 03:04:05.000001'),(3,1.5,2,'a','2026-01-02 03:04:05.000001'),"
                           "(4,1.5,1,'A','2026-01-02 03:04:05.000001'),(5,1.5,1,'a','2026-01-02 03:04:05.000002')"}
            << "src" << QStringList{"n", "b", "y", "t"}
            << QStringList{"1|1.500|\u0001|a|2026-01-02 03:04:05.000001", "3|1.500|\u0002|a|2026-01-02 03:04:05.000001",
                           "4|1.500|\u0001|A|2026-01-02 03:04:05.000001",
                           "5|1.500|\u0001|a|2026-01-02 03:04:05.000002"};
        // A covering index would give a plain read in its own order: the copy keeps the clustered key's.
        QTest::newRow("the clustered key's order, beside a covering index")
            << QStringList{"CREATE TABLE src (id INTEGER PRIMARY KEY, k VARCHAR(5), INDEX (k))",
                           "INSERT INTO src VALUES (4,'a'),(1,'b'),(3,'a'),(2,'c'),(5,'b')"}
            << "src" << QStringList{"k"} << QStringList{"1|b", "2|c", "3|a"};
    }
}

// One static list of option sets, shared by AddOptionRows and by tests that loop over it directly.
// The fields in each brace follow the order FetchOptionRow passes them: name, ignoreCase, trim,
// nullDistinct, keep, orderBy.
const QList<OptionRow>& OptionRows()
{
    static const QList<OptionRow> rows = {
        {"case folded beyond ASCII", true, false, false, KeepRow::First, false},
        {"blanks and tabs trimmed", false, true, false, KeepRow::First, false},
        {"null apart from the empty text", false, false, true, KeepRow::First, false},
        {"last row kept", false, false, false, KeepRow::Last, false},
        {"first by a column, nulls and ties", false, false, false, KeepRow::First, true},
        {"last by a column, every rule", true, true, true, KeepRow::Last, true},
        {"none of a repeated group", false, false, false, KeepRow::None, false},
        {"none of a repeated group, every rule", true, true, true, KeepRow::None, false},
    };
    return rows;
}

void AddOptionRows()
{
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<bool>("nullDistinct");
    // keep is stored as an int, and FetchOptionRow turns it back into KeepRow.
    QTest::addColumn<int>("keep");
    QTest::addColumn<bool>("orderBy");
    for (const OptionRow& row : OptionRows())
        QTest::newRow(row.name) << row.ignoreCase << row.trim << row.nullDistinct << int(row.keep) << row.orderBy;
}

// Reads the current row of AddOptionRows. The name is left empty because only the options matter.
std::pair<DedupOptions, ReferenceOptions> FetchOptionRow(const QString& orderColumn, int orderIndex)
{
    QFETCH(bool, ignoreCase);
    QFETCH(bool, trim);
    QFETCH(bool, nullDistinct);
    QFETCH(int, keep);
    QFETCH(bool, orderBy);
    return OptionsOf({"", ignoreCase, trim, nullDistinct, KeepRow(keep), orderBy}, orderColumn, orderIndex);
}

// Gives one choice of options in two forms, the engine's DedupOptions and the reference's. The
// order column goes to the engine by name and to the reference by index, each only when orderBy is
// set. KeepRow::Last maps to last, KeepRow::None to none, and KeepRow::First to neither.
std::pair<DedupOptions, ReferenceOptions> OptionsOf(const OptionRow& row, const QString& orderColumn, int orderIndex)
{
    DedupOptions options;
    options.rule.ignoreCase = row.ignoreCase;
    options.rule.trim = row.trim;
    options.rule.nullDistinct = row.nullDistinct;
    options.keep = row.keep;
    options.orderBy = row.orderBy ? orderColumn : QString();
    return {options,
            {row.ignoreCase, row.trim, row.nullDistinct, row.keep == KeepRow::Last, row.orderBy ? orderIndex : -1,
             row.keep == KeepRow::None}};
}

// Starts a background run that must come to wait on a lock, or the first check times out. Once
// progress reports a lock wait over waitedMs, it cancels. It then checks that the run finishes
// within two seconds, ends as cancelled and reported no error.
DedupResult CancelWhileWaitingForALock(const DedupRequest& request, qint64 waitedMs, int timeoutMs)
{
    QStringList reports;
    BackgroundRun run(request, "tag", [&](const QString& description, const QString&, int) { reports << description; });
    qint64 waited = 0;
    QObject::connect(&run, &BackgroundRun::progressed,
                     [&](const DedupProgress& progress) { waited = std::max(waited, progress.lockWaitMs); });
    // The spy is connected before start, so a quick finish cannot be missed.
    QSignalSpy finished(&run, &BackgroundRun::finished);
    run.start();
    // This thread goes on handling its events meanwhile, and hears of the wait.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(waited > waitedMs, timeoutMs); }();
    QElapsedTimer clock;
    clock.start();
    run.cancel();
    [&] {
        QVERIFY(finished.wait(5000));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(run.result().cancelled);
        QCOMPARE(reports, QStringList{});
    }();
    return run.result();
}

ConnectionSettings PostgresTestSettings()
{
    return {qEnvironmentVariable("VERALLION_PG_URL"), qEnvironmentVariable("VERALLION_PG_USER"),
            qEnvironmentVariable("VERALLION_PG_PASSWORD")};
}

// Drops the schema named after the test user, with everything in it, and creates it again when
// recreate is set. It does nothing when no server is configured.
void ResetPostgresTestSchema(bool recreate)
{
    if (!PostgresTestServerConfigured())
        return;
    DbSession session;
    session.Open(BuildConnectionString(PostgresTestSettings()));
    const QString schema = session.dialect().quoteIdentifier(PostgresTestSettings().user);
    session.Execute("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
    if (recreate)
        session.Execute("CREATE SCHEMA " + schema);
}

bool PostgresTestServerConfigured()
{
    return !qEnvironmentVariableIsEmpty("VERALLION_PG_URL") && !qEnvironmentVariableIsEmpty("VERALLION_PG_USER");
}

ConnectionSettings MySqlTestSettings(bool oracleMode)
{
    QString url = qEnvironmentVariable("VERALLION_MYSQL_URL");
    // oracleMode adds "?sql_mode=ORACLE" to the configured URL.
    if (oracleMode)
        url += QStringLiteral("?sql_mode=ORACLE");
    return {url, qEnvironmentVariable("VERALLION_MYSQL_USER"), qEnvironmentVariable("VERALLION_MYSQL_PASSWORD")};
}

bool MySqlTestServerConfigured()
{
    return !qEnvironmentVariableIsEmpty("VERALLION_MYSQL_URL") && !qEnvironmentVariableIsEmpty("VERALLION_MYSQL_USER");
}

bool UnderCi()
{
    // Any value of CI except empty, "false" or "0" counts, with case ignored. "true", "1" and
    // "yes" count; "False" does not.
    const QString ci = qEnvironmentVariable("CI").toLower();
    return !ci.isEmpty() && ci != QLatin1String("false") && ci != QLatin1String("0");
}

// request is taken by value, so switching dryRun here leaves the caller's copy alone. The dry run
// gives the statements it predicts. The real run is logged by SqlLog, and its result rows are
// closed before the log is compared.
void CompareDryRunWithTheRun(DedupRequest request)
{
    request.options.dryRun = true;
    const TrappedRun dry = RunDedup(request);
    QVERIFY2(dry.result.completed, qPrintable(dry.descriptions.join(u'\n')));
    const QStringList predicted = dry.result.statementsOfARun;
    QVERIFY(!predicted.isEmpty());
    request.options.dryRun = false;
    SqlLog log;
    TrappedRun run = RunDedup(request);
    QVERIFY2(run.result.completed, qPrintable(run.descriptions.join(u'\n')));
    run.result.rows.Close();
    // Not the run's own statements: the settings of a connection it opens on the way (MariaDB's sql_mode),
    // and the failure of a statement whose failure it expects (no sequence left to drop).
    QStringList sent;
    for (const QString& line : std::as_const(log.lines)) {
        if (!line.startsWith(QLatin1String("SET SESSION ")) && !line.startsWith(QLatin1String("  failed:")))
            sent << line;
    }
    // Matching begins where the first predicted statement first appears, so statements sent before
    // it, such as connection setup, are allowed. From there, the next predicted.size() lines must
    // match one for one.
    const qsizetype first = sent.indexOf(predicted.first());
    QVERIFY2(first >= 0, qPrintable(predicted.first()));
    QCOMPARE(sent.mid(first, predicted.size()), predicted);
}

void AddDryRunRows()
{
    // Six rows: each of the three option sets under the client plan and under the server plan.
    QTest::addColumn<bool>("server");
    QTest::addColumn<int>("options");
    QTest::newRow("client plan") << false << int(DryRunOptions::Plain);
    QTest::newRow("client plan, the removed rows kept, every option") << false << int(DryRunOptions::Every);
    QTest::newRow("client plan, none of a repeated group kept") << false << int(DryRunOptions::KeepNone);
    QTest::newRow("server plan") << true << int(DryRunOptions::Plain);
    QTest::newRow("server plan, the removed rows kept, every option") << true << int(DryRunOptions::Every);
    QTest::newRow("server plan, none of a repeated group kept") << true << int(DryRunOptions::KeepNone);
}

DedupOptions OptionsForDryRun(int kind)
{
    // Plain falls out of the switch to default options. Every turns all three rule flags on, keeps
    // the last row and orders by "o". KeepNone turns two flags on and keeps none of a repeated
    // group.
    switch (DryRunOptions(kind)) {
    case DryRunOptions::Plain:
        break;
    case DryRunOptions::Every:
        return {{true, true, true}, KeepRow::Last, "o", false, 5, "gone", false};
    case DryRunOptions::KeepNone:
        return {{true, true, false}, KeepRow::None, {}, false, 5, "gone", false};
    }
    return {};
}

namespace {

// The rows of "items" as the reference reads them: id, sku, cat, name; keys cat and name.
QList<TypedRow> typedItems(const QStringList& rows)
{
    QList<TypedRow> typed;
    for (const QString& row : rows) {
        const QStringList values = row.split(u'|');
        TypedRow typedRow;
        for (qsizetype c = 0; c < values.size(); ++c) {
            // Columns 0 and 2 (id and cat) are integers and the rest are texts. The "<null>"
            // marker becomes a null value.
            const char* kind = c == 0 || c == 2 ? "integer" : "text";
            typedRow << (values[c] == QLatin1String("<null>") ? TypedValue{"null", {}}
                                                              : TypedValue{kind, values[c].toUtf8()});
        }
        typed << typedRow;
    }
    return typed;
}

QStringList picked(const QStringList& rows, const QList<int>& indexes)
{
    // The rows at the given indexes, in the order of the indexes.
    QStringList chosen;
    for (const int i : indexes)
        chosen << rows[i];
    return chosen;
}

QString itemsOf(const QString& table)
{
    // Ordering by id makes the compared lists independent of each engine's read order.
    return QStringLiteral("SELECT id, sku, cat, name FROM %1 ORDER BY id").arg(table);
}

} // namespace

// items carries an auto-numbered key, a unique not-null sku, a default, a check, a cascading
// foreign key, a collated name, a generated column and two indexes, in each engine's syntax.
// Deleting a9 leaves the next id two past the highest, so max(id) is 8 while the next id is 10.
void AddDefinitionRows(DbEngine engine)
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("removedTo");
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("last");
    // Case counts in the keys whatever the column's collation; the counter stands past the highest id.
    const QString items =
        engine == DbEngine::Sqlite
            ? "CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, sku VARCHAR(20) NOT NULL UNIQUE, price "
              "NUMERIC(10,2) DEFAULT 0 CHECK (price >= 0), cat INT REFERENCES cats (id) ON DELETE CASCADE, name TEXT "
              "COLLATE NOCASE, seen TIMESTAMP, ok BOOLEAN, twice INT GENERATED ALWAYS AS (cat * 2) VIRTUAL)"
        : engine == DbEngine::PostgreSql
            ? "CREATE TABLE items (id serial PRIMARY KEY, sku varchar(20) NOT NULL UNIQUE, price numeric(10,2) "
              "DEFAULT 0 CHECK (price >= 0), cat integer REFERENCES cats (id) ON DELETE CASCADE, name text "
              "COLLATE \"C\", seen timestamp, ok boolean, twice integer GENERATED ALWAYS AS (cat * 2) STORED, "
              "ticket bigint GENERATED ALWAYS AS IDENTITY)"
            : "CREATE TABLE items (id int AUTO_INCREMENT PRIMARY KEY, sku varchar(20) NOT NULL UNIQUE, price "
              "decimal(10,2) DEFAULT 0 CHECK (price >= 0), cat int, name varchar(40) COLLATE utf8mb4_unicode_ci, "
              "seen datetime(6), ok boolean, twice int GENERATED ALWAYS AS (cat * 2) VIRTUAL, FOREIGN KEY (cat) "
              "REFERENCES cats (id) ON DELETE CASCADE)";
    const QStringList setup{
        engine == DbEngine::Sqlite ? "CREATE TABLE cats (id INTEGER PRIMARY KEY, label TEXT)"
                                   : "CREATE TABLE cats (id integer PRIMARY KEY, label text)",
        "INSERT INTO cats VALUES (1, 'one'), (2, 'two')",
        items,
        "CREATE INDEX items_name ON items (name)",
        "CREATE INDEX items_cat_price ON items (cat, price DESC)",
        "INSERT INTO items (sku, price, cat, name, seen, ok) VALUES ('a1', 1.5, 1, 'x', '2026-01-02 03:04:05', "
        "true), ('a2', 1.5, 1, 'x', NULL, false), ('a3', 2, 2, 'y', NULL, NULL), ('a4', 2, 2, 'Y', NULL, NULL), "
        "('a5', 0, 1, 'x', NULL, true), ('a6', 3, 2, NULL, NULL, NULL), ('a7', 3, 2, NULL, NULL, NULL), "
        "('a8', 4, 1, 'z', NULL, NULL), ('a9', 5, 1, 'w', NULL, NULL)",
        "DELETE FROM items WHERE sku = 'a9'"};
    QTest::newRow("definition kept, client plan") << setup << false << false << false << false;
    QTest::newRow("definition kept for both tables, server plan, last kept") << setup << false << true << true << true;
    QTest::newRow("cleaned in place, client plan, last kept") << setup << true << true << false << true;
    QTest::newRow("cleaned in place, server plan") << setup << true << true << true << false;
}

void CheckKeptDefinition(const DefinitionProbe& db)
{
    QFETCH(QStringList, setup);
    QFETCH(bool, inPlace);
    QFETCH(bool, removedTo);
    QFETCH(bool, server);
    QFETCH(bool, last);
    for (const QString& statement : setup)
        QCOMPARE(db.execute(statement), QString());
    const QStringList source = db.query(itemsOf("items"));
    const QStringList definition = db.definition("items");
    const QString counter = db.query("SELECT max(id) FROM items").value(0);
    // Keys are cat and name, columns 2 and 3 of itemsOf, and 'y' and 'Y' differ. Keeping the first
    // gives ids 1, 3, 4, 6 and 8 and removes 2, 5 and 7. Keeping the last gives 3, 4, 5, 7 and 8
    // and removes 1, 2 and 6.
    const ReferenceOutcome expected = ReferenceRun(typedItems(source), {2, 3}, {false, false, false, last, -1});

    DedupRequest request{db.settings, "items", {"cat", "name"}, "items2", false};
    request.plan = server ? RunPlan::Server : RunPlan::Client;
    request.options.keep = last ? KeepRow::Last : KeepRow::First;
    request.options.keepDefinition = !inPlace;
    request.options.inPlace = inPlace;
    request.options.removedTo = removedTo ? QStringLiteral("gone") : QString();
    request.options.dryRun = true;
    const TrappedRun preview = RunDedup(request);
    QVERIFY2(preview.result.completed, qPrintable(preview.descriptions.join(u'\n')));
    QCOMPARE(preview.result.duplicatesRemoved, qint64(expected.removed.size()));
    // A dry run must leave the source untouched, even when in place.
    QCOMPARE(db.query(itemsOf("items")), source);

    request.options.dryRun = false;
    TrappedRun run = RunDedup(request);
    QVERIFY2(run.result.completed, qPrintable(run.descriptions.join(u'\n')));
    run.result.rows.Close();
    QCOMPARE(run.result.duplicatesRemoved, qint64(expected.removed.size()));
    QCOMPARE(run.result.rowsInNewTable, qint64(expected.kept.size()));

    // In place, the kept rows end up in items itself. Otherwise they go to items2, and items must
    // stay exactly as it was.
    QStringList made{inPlace ? QStringLiteral("items") : QStringLiteral("items2")};
    QCOMPARE(db.query(itemsOf(made.first())), picked(source, expected.kept));
    if (removedTo) {
        made << QStringLiteral("gone");
        QCOMPARE(db.query(itemsOf("gone")), picked(source, expected.removed));
    }
    if (!inPlace) {
        QCOMPARE(db.query(itemsOf("items")), source);
        made << QStringLiteral("items"); // its counter too goes on alone
    }
    for (const QString& table : made) {
        QCOMPARE(db.definition(table), definition);
        // Each table's counter goes on from the source's, and draws nothing from it (first: a rejected insert
        // may draw a number too).
        QCOMPARE(db.execute(QStringLiteral("INSERT INTO %1 (sku, cat) VALUES ('next %1', 1)").arg(table)), QString());
        QCOMPARE(db.query(QStringLiteral("SELECT id, twice FROM %1 WHERE sku = 'next %1'").arg(table)),
                 QStringList{QStringLiteral("%1|2").arg(counter.toInt() + 2)});
        // Each statement must fail in every table made: a duplicate id, a duplicate sku, a null
        // sku, a negative price, an unknown category, and a value given for the generated column.
        for (const char* rejected :
             {"INSERT INTO %1 (id, sku) SELECT id, 'pk' FROM %1 ORDER BY id LIMIT 1",
              "INSERT INTO %1 (sku) SELECT sku FROM %1 ORDER BY id LIMIT 1", "INSERT INTO %1 (sku) VALUES (NULL)",
              "INSERT INTO %1 (sku, price) VALUES ('negative', -1)", "INSERT INTO %1 (sku, cat) VALUES ('no cat', 99)",
              "INSERT INTO %1 (sku, twice) VALUES ('generated', 1)"}) {
            const QString statement = QString::fromLatin1(rejected).arg(table);
            QVERIFY2(!db.execute(statement).isEmpty(), qPrintable(statement));
        }
    }
}

// Two setups that in-place cleaning must refuse: a foreign key from orders into items, and a
// delete trigger on items, each in its engine's syntax. named is the word the refusal must
// contain.
void AddInPlaceRefusalRows(DbEngine engine)
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("named");
    const QString table = "CREATE TABLE items (id INTEGER PRIMARY KEY, k TEXT)";
    const QString rows = "INSERT INTO items VALUES (1, 'a'), (2, 'a')";
    QTest::newRow("another table's foreign key references it")
        << QStringList{table, rows,
                       "CREATE TABLE orders (item INTEGER, FOREIGN KEY (item) REFERENCES items (id) ON DELETE CASCADE)",
                       "INSERT INTO orders VALUES (2)"}
        << "orders";
    const QString trigger = "CREATE TRIGGER audit_delete AFTER DELETE ON items ";
    QTest::newRow("a delete trigger")
        << (engine == DbEngine::Sqlite ? QStringList{table, rows, trigger + "BEGIN SELECT 1; END"}
            : engine == DbEngine::PostgreSql
                ? QStringList{table, rows,
                              "CREATE FUNCTION audit() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN OLD; END$$",
                              trigger + "FOR EACH ROW EXECUTE FUNCTION audit()"}
                : QStringList{table, rows, trigger + "FOR EACH ROW SET @deleted = OLD.id"})
        << "audit_delete";
}

// Both a dry run and a real run must be refused, naming the blocker and leaving rows 1 and 2 in
// items. db.execute gives an error text, so a non-empty result for the select means the query
// failed, as it does when gone was never made.
void CheckInPlaceRefusal(const DefinitionProbe& db)
{
    QFETCH(QStringList, setup);
    QFETCH(QString, named);
    for (const QString& statement : setup)
        QCOMPARE(db.execute(statement), QString());
    DedupRequest request{db.settings, "items", {"k"}, {}, false};
    request.options.inPlace = true;
    request.options.removedTo = QStringLiteral("gone");
    for (const bool dry : {true, false}) {
        request.options.dryRun = dry;
        const TrappedRun run = RunDedup(request);
        QVERIFY(run.result.refused);
        QVERIFY2(run.result.refusal.contains(named), qPrintable(run.result.refusal));
        QCOMPARE(db.query("SELECT id FROM items ORDER BY id"), (QStringList{"1", "2"}));
        QCOMPARE(db.execute("SELECT * FROM gone").isEmpty(), false);
    }
}

QStringList SessionColumn(DbSession& session, const QString& query)
{
    QStringList values;
    // The first field of each row, as a string.
    for (DbResultSet rows = session.Execute(query); !rows.Eof(); rows.MoveNext())
        values << rows.Fields(0).Value().toString();
    return values;
}

// Rows in the same '|' form as QuerySqliteFile, with "<null>" for null.
QStringList SessionRows(DbSession& session, const QString& query)
{
    QStringList result;
    for (DbResultSet rows = session.Execute(query); !rows.Eof(); rows.MoveNext()) {
        QStringList values;
        for (int i = 0; i < rows.Fields().count(); ++i) {
            const QVariant value = rows.Fields(i).Value();
            values << (value.isNull() ? QStringLiteral("<null>") : value.toString());
        }
        result << values.join(u'|');
    }
    return result;
}

// kinds gives each column's kind, since a session value carries none in this form, and only the
// first kinds.size() columns are read. Byte arrays keep their bytes, other values become UTF-8
// text, and nulls become the null kind.
QList<TypedRow> TypedSessionRows(DbSession& session, const QString& query, const QStringList& kinds)
{
    QList<TypedRow> result;
    for (DbResultSet rows = session.Execute(query); !rows.Eof(); rows.MoveNext()) {
        TypedRow row;
        for (qsizetype c = 0; c < kinds.size(); ++c) {
            const QVariant value = rows.Fields(int(c)).Value();
            const QByteArray content =
                value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
            row.append(value.isNull() ? TypedValue{"null", {}} : TypedValue{kinds[c], content});
        }
        result << row;
    }
    return result;
}

QList<TypedRow> RowsAt(const QList<TypedRow>& rows, const QList<int>& indexes)
{
    // The rows at the given indexes, in the order of the indexes; an index may repeat.
    QList<TypedRow> picked;
    for (const int i : indexes)
        picked << rows[i];
    return picked;
}
