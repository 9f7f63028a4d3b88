#pragma once

#include <functional>
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "db/datasource.h"
#include "db/dbsession.h"
#include "engine/dedupcopy.h"
#include "reference.h"
#include "shell/messages.h"
#include "shell/wizard.h"

class QListWidget;

// Points the user's configuration folder (and the runtime folder Qt wants) at a fresh temporary folder
// for as long as it lives, so no test touches the real settings.
class TempConfig
{
public:
    TempConfig();
    ~TempConfig();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousConfig;
    bool m_hadConfig;
};

// Records every message box instead of showing it, while it lives.
class RecordingMessages : public Messages
{
public:
    enum class Kind { Information, ErrorReport, Confirmation };
    struct Entry
    {
        Kind kind;
        QString text;
        QString details;
    };

    RecordingMessages();
    ~RecordingMessages() override;

    void inform(QWidget* parent, const QString& text, const QString& details) override;
    void reportError(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text) override;

    QList<Entry> entries;
    bool confirmAnswer = false;
    // Called with each message as it is "shown", while the caller waits for it.
    std::function<void(const Entry&)> onMessage;

    QStringList texts() const;

private:
    Messages* m_previous;
};

// Creates an SQLite database file at path and runs the statements on it (one per entry).
void MakeSqliteFile(const QString& path, const QStringList& statements);
// Runs one query on an SQLite file and returns every row, values joined by "|" (null shown as "<null>").
QStringList QuerySqliteFile(const QString& path, const QString& query);
// The first column of a query's rows on an open session, as texts.
QStringList SessionColumn(DbSession& session, const QString& query);
// Every row of a query on an open session, values joined by "|" (null shown as "<null>").
QStringList SessionRows(DbSession& session, const QString& query);
// The rows of a query as the reference reads them: each value as its column's kind (kinds, in column order)
// with its text (bytes where the driver gives bytes), null as null.
QList<TypedRow> TypedSessionRows(DbSession& session, const QString& query, const QStringList& kinds);
// The rows at those places, in that order.
QList<TypedRow> RowsAt(const QList<TypedRow>& rows, const QList<int>& indexes);
// The SID that selects an SQLite file.
inline QString SqliteSid(const QString& path)
{
    return QStringLiteral("sqlite:") + path;
}

// Options for a wizard under test: program folder as given, no home page, no browser, no splash, and an end
// of the program that does nothing (callers that count ends replace endProgram).
WizardOptions QuietWizardOptions(const QString& programFolder);

// Records every statement the program sends (and every failure logged with them) while it lives.
class SqlLog
{
public:
    SqlLog();
    ~SqlLog();
    QStringList lines;
    // Called with each line as it is logged, while the statement waits to be sent.
    std::function<void(const QString&)> onLine;

private:
    static void capture(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler m_previous;
};

// The texts of a list's items, in order.
QStringList ItemsOf(const QListWidget* list);

// The description of the failure that action throws (a DbError's own text, any other exception's what()),
// or "(nothing was thrown)" when it throws none.
QString FailureOf(const std::function<void()>& action);
// Checks that the statement throws a failure whose description contains the fragment.
#define VERIFY_FAILS_WITH(statement, fragment)                                                                         \
    do {                                                                                                               \
        const QString failure_ = FailureOf([&] { statement; });                                                        \
        QVERIFY2(failure_.contains(fragment), qPrintable(failure_));                                                   \
    } while (false)

// A whole de-duplication run under a trap of the new-table page's "Finish" that records what it reports.
struct TrappedRun
{
    DedupResult result;
    QList<int> lines;         // the lines of the reported failures, in order
    QStringList descriptions; // their descriptions
};
TrappedRun RunDedup(const DedupRequest& request, const DedupProgressFn& progress = {});

// The rows of the whole-run table that every engine's tests run: columns setup (the statements that make
// the chosen table), table, columns (the chosen ones) and expected (the new table's rows in stored order,
// values joined by "|", null as "<null>"). Rows that only one engine can express are added for it alone.
void AddWholeRunRows(DbEngine engine);

// Runs the request dry, then for real while the statements are logged: the statements the dry run says a run
// would send must be those the run sends, in that order, one after the other.
void CompareDryRunWithTheRun(DedupRequest request);
// The rows for it that every engine's tests run: plan and options (server, options: a DryRunOptions),
// the options on a table src (k TEXT, o INTEGER) as OptionsForDryRun gives them.
enum class DryRunOptions { Plain, Every, KeepNone };
void AddDryRunRows();
DedupOptions OptionsForDryRun(int kind);

// The rows of the options tests that every engine's tests run: ignoreCase, trim, nullDistinct, keep (a
// KeepRow) and orderBy (whether a column ranks the groups).
void AddOptionRows();
// The same rows as a list, for tests that go through them inside one case of their own (OptionsOf).
struct OptionRow
{
    const char* name;
    bool ignoreCase, trim, nullDistinct;
    KeepRow keep;
    bool orderBy;
};
const QList<OptionRow>& OptionRows();
// The current row's options for the engine, ranked by orderColumn where the row says so, and for the
// reference, where that column is at orderIndex.
std::pair<DedupOptions, ReferenceOptions> FetchOptionRow(const QString& orderColumn, int orderIndex);
std::pair<DedupOptions, ReferenceOptions> OptionsOf(const OptionRow& row, const QString& orderColumn, int orderIndex);

// One engine's way to the database that the tests of the kept definition run on: the settings a run connects
// with; a statement run on a connection that enforces foreign keys (the failure's text, or empty); a query's
// rows (values joined by "|", null as "<null>"); and a table's definition (columns, constraints, indexes, each
// a line) with the table's own name in it written as "items".
struct DefinitionProbe
{
    ConnectionSettings settings;
    std::function<QString(const QString&)> execute;
    std::function<QStringList(const QString&)> query;
    std::function<QStringList(const QString& table)> definition;
};
// The rows of those tests, each run on a table "items" with every kind of definition a copy keeps (a
// counter, exact types, NOT NULL, DEFAULT, CHECK, keys, a collation, a generated column, a foreign key to
// another table, two indexes): the definition kept, with the removed rows kept too, or the table cleaned in
// place, on either plan, the first or the last row of each group kept.
void AddDefinitionRows(DbEngine engine);
// The current row on the engine: the definitions compared with the source's, inserts the kept constraints
// must reject rejected, the counters going on, never shared, and the rows checked against the reference.
void CheckKeptDefinition(const DefinitionProbe& db);
// The rows of what a clean-up in place is refused for (another table's foreign key, a delete trigger), and the
// check that the refusal names it and nothing is written.
void AddInPlaceRefusalRows(DbEngine engine);
void CheckInPlaceRefusal(const DefinitionProbe& db);

// Starts the request on a BackgroundRun, waits until the run reports waiting for another program's lock
// for longer than waitedMs, cancels it and checks that it stops within two seconds, cancelled and with no
// report. The run's result (check QTest::currentTestFailed() first).
DedupResult CancelWhileWaitingForALock(const DedupRequest& request, qint64 waitedMs, int timeoutMs);

// The private PostgreSQL server that scripts/test.sh starts (VERALLION_PG_URL, VERALLION_PG_USER,
// VERALLION_PG_PASSWORD), and whether one is configured.
ConnectionSettings PostgresTestSettings();
bool PostgresTestServerConfigured();
// The tests' schema, named after the test role (its sessions' current schema), made empty (recreate) or
// dropped, so that it hides no table of public from whoever uses the server next.
void ResetPostgresTestSchema(bool recreate = true);
// The private MariaDB server that scripts/test.sh starts (VERALLION_MYSQL_URL, VERALLION_MYSQL_USER,
// VERALLION_MYSQL_PASSWORD), in its Oracle mode where asked, and whether one is configured.
ConnectionSettings MySqlTestSettings(bool oracleMode = false);
bool MySqlTestServerConfigured();
// Under CI a test that finds what it needs missing fails instead of being skipped.
bool UnderCi();
#define SKIP_OR_FAIL_UNDER_CI(message)                                                                                 \
    do {                                                                                                               \
        if (UnderCi())                                                                                                 \
            QFAIL("CI is set, so this must not be skipped: " message);                                                 \
        QSKIP(message);                                                                                                \
    } while (false)
#define REQUIRE_POSTGRES_SERVER()                                                                                      \
    do {                                                                                                               \
        if (!PostgresTestServerConfigured())                                                                           \
            SKIP_OR_FAIL_UNDER_CI("No PostgreSQL test server: set VERALLION_PG_URL, VERALLION_PG_USER and "            \
                                  "VERALLION_PG_PASSWORD, or run scripts/test.sh, which starts one");                  \
    } while (false)
#define REQUIRE_MYSQL_SERVER()                                                                                         \
    do {                                                                                                               \
        if (!MySqlTestServerConfigured())                                                                              \
            SKIP_OR_FAIL_UNDER_CI("No MariaDB test server: set VERALLION_MYSQL_URL, VERALLION_MYSQL_USER and "         \
                                  "VERALLION_MYSQL_PASSWORD, or run scripts/test.sh, which starts one");               \
    } while (false)
