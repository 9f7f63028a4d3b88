#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "db/connectionstring.h"
#include "db/dbresultset.h"
#include "db/keyrule.h"
#include "db/sqldialect.h"

class CancelToken;
class ErrorTrap;

// The objects a run creates beside the new table: a column that numbers the copy's rows (dropped at the
// end), a sequence that fills it (left for the next run to drop) and an index that speeds the deletions.
inline const QString kTempColumnName = QStringLiteral("TEMP_COLUMN_CREATED_BY_TOLVENKARIS");
inline const QString kTempSequenceName = QStringLiteral("TEMP_SEQ_CREATED_BY_TOLVENKARIS");
inline const QString kTempIndexName = QStringLiteral("TEMP_INDEX_CREATED_BY_TOLVENKARIS");

// Everything a run needs, as plain values taken once when it starts.
// Where the first row of each group is found: the client reads the keys and files them (Client), or the
// database finds the first rows itself in one statement and the client holds no keys (Server).
enum class RunPlan { Automatic, Client, Server };
// The room the client plan is given by default for its keys, in MB (settings: "MemoryBudgetMB").
inline constexpr int kDefaultMemoryBudgetMB = 256;

// Which row of each group of equal keys stays: the first, the last, or none of a group that has repeats
// (only the rows whose key no other row shares stay).
enum class KeepRow { First, Last, None };

// The word for a KeepRow in the settings and on the command line: first, last, none.
QString KeepRowName(KeepRow keep);

// How rows are matched and what the run makes; the defaults give the plain run and its statements.
struct DedupOptions
{
    KeyRule rule; // how texts and nulls are matched beyond the key equality rule
    // The first or last row of each group in the table's order, or in the order of the column orderBy
    // (ascending, nulls first; ties in the table's order). The new table keeps the table's order.
    KeepRow keep = KeepRow::First;
    QString orderBy;
    // Nothing is written: the result holds the counts and up to sampleGroups groups with their rows.
    bool dryRun = false;
    int sampleGroups = 5;
    // A second new table for the rows left out, same columns, in the table's order; empty for none. It is
    // replaced only where mayReplaceRemovedTable (the user said so).
    QString removedTo;
    bool mayReplaceRemovedTable = false;
    // The new table (and the table of the removed rows) made with the chosen table's definition: types,
    // keys, constraints, collations, generated columns, foreign keys to others, indexes, counters of its own.
    bool keepDefinition = false;
    // No new table: the removed rows move to removedTo (with the definition) and are deleted from the chosen
    // table, in one transaction. The only way a run writes the chosen table.
    bool inPlace = false;

    // Whether the kept row is the first in the table's order (the plain run's).
    bool keepsFirstInTableOrder() const { return keep == KeepRow::First && orderBy.isEmpty(); }
    // Whether a group's rows are ranked in the table's order: keeping the first, or keeping none, where the
    // rank decides nothing.
    bool ranksInTableOrder() const { return keep != KeepRow::Last && orderBy.isEmpty(); }
};

// A group of rows with equal keys, as a dry run shows it: whole rows, the kept one first.
struct DuplicateGroupSample
{
    QVariantList kept;
    QList<QVariantList> repeats; // at most kSampleRepeats of them, in their rank
    qint64 rows = 0;             // all of the group's rows, the kept one included
    bool operator==(const DuplicateGroupSample&) const = default;
};
inline constexpr int kSampleRepeats = 20;

struct DedupRequest
{
    ConnectionSettings settings;
    QString table;                   // the chosen table (or view), as the table list shows it
    QStringList columns;             // the columns that decide duplicates, in the chosen order
    QString newName;                 // the new table's name, as typed
    bool mayReplaceNewTable = false; // whether a table of this name may be replaced (the user said so)
    // How the rows are numbered where the engine's own way is not wanted (one it can do).
    std::optional<RowNumbering> numbering = {};
    RunPlan plan = RunPlan::Automatic;
    int memoryBudgetMB = kDefaultMemoryBudgetMB; // Automatic: the server plan for keys that need more
    DedupOptions options = {};
    // The schemas of the chosen table and of the new one where they are named (a PostgreSQL schema, an Oracle
    // owner, a MariaDB database); empty: the schema the table list lists, the user's own.
    QString schema = {};
    QString newSchema = {};
};

enum class DedupStage { Connecting, Copying, Numbering, ReadingKeys, Searching, Deleting, Finishing };

struct DedupProgress
{
    DedupStage stage = DedupStage::Connecting;
    qint64 rowsRead = 0;
    qint64 rowsTotal = 0;
    qint64 duplicatesFound = 0;
    qint64 rowsDeleted = 0;
    qint64 lockWaitMs = 0;   // how long the statement under way has waited for another program's lock so far
    int serverProcessId = 0; // the server process of the run's connection, where the engine has one
};
// Called often (every few hundred rows and at each stage), so it is also the place to let the user
// interface breathe; keep it cheap. Whatever it throws counts as a failure of the step under way.
using DedupProgressFn = std::function<void(const DedupProgress&)>;

struct DedupResult
{
    bool completed = false; // every step succeeded: the new table holds exactly the de-duplicated rows
    // The new table holds exactly the de-duplicated rows, even where a later step (the read back) failed or
    // Cancel came too late to stop it.
    bool finished = false;
    bool tableMade = false; // the copy was created (complete or not), and is there now
    // The commit of the run's copies (in place, of the move) was sent: before it, nothing the run filled stays.
    bool commitSent = false;
    bool cancelled = false; // stopped on request before the new table was finished; what it made is removed
    // Refused before anything was written, in words (a name, an option that does not fit the table, a
    // table that may not be replaced); nothing is reported through the trap for it.
    bool refused = false;
    QString refusal;
    QString tableInTheWay; // refused because a table of this name exists and may not be replaced
    // After a run that did not finish: whether the database could be asked which tables it holds now
    // (tableMade, removedTableMade, oldTableDropped tell that), and why not.
    bool leftoversKnown = true;
    QString whyUnknown;
    bool oldTableDropped = false; // the table that had the new name before the run is gone
    qint64 rowsRead = 0;
    qint64 duplicatesRemoved = 0;
    qint64 rowsInNewTable = 0;
    bool newTableRead = false;      // the new table could be read back
    RunPlan plan = RunPlan::Client; // the plan that ran
    // SELECT * FROM the new table (in place: the table of the removed rows), open when that read succeeded;
    // for the grid.
    DbResultSet rows;
    bool removedTableMade = false; // the table of the removed rows was created (complete or not)
    // A dry run's findings (rowsRead and duplicatesRemoved are then what a run would read and remove).
    qint64 groupsWithRepeats = 0;
    QStringList sampleColumns;
    QList<DuplicateGroupSample> sampleGroups;
    QStringList statementsOfARun; // what a run with these options would send, as far as the rows found tell
};

// The proposed name for the copy of a table: the name followed by "2", or by "Two" when it already ends
// in "2".
QString ProposeNewName(const QString& table);

// Why a new name cannot be used (empty, a name the database takes for the chosen table's, holding a double
// quote, or longer than the engine's names may be), by the rules of the engine's dialect (exact comparison
// and no length limit without one); empty when it can.
QString RefuseNewName(const QString& newName, const QString& table, const SqlDialect* dialect = nullptr);
// Why a name cannot be used for the table of the removed rows (as RefuseNewName, and not the new table's
// name); empty when it can.
QString RefuseRemovedToName(const QString& removedTo, const QString& table, const QString& newName,
                            const SqlDialect* dialect = nullptr);
// Why a request cannot run, judged before anything is sent: its names (RefuseNewName, RefuseRemovedToName),
// its columns, and its options; where the table's columns are known, also chosen columns and an order
// column that the table does not have. Empty when it can run. The run checks this again once connected,
// by the rules of the engine it reaches.
QString RefuseRequest(const DedupRequest& request, const SqlDialect* dialect, const QStringList& tableColumns = {});
// The dialect that the settings select, known before connecting; null for an ODBC data source, whose engine
// is known only once connected.
const SqlDialect* DialectBeforeConnecting(const ConnectionSettings& settings);

// Asked while the run waits, when a table it is to make (the new table, or with removedRows the table of
// the removed rows) exists already: true lets the run replace it. Without one, the request's mayReplaceNewTable
// and options.mayReplaceRemovedTable answer.
using ReplaceQuestionFn = std::function<bool(const QString& table, bool removedRows)>;

// About how many bytes the client plan's keys take for a table (its rows, its chosen columns).
qint64 EstimatedKeyBytes(qint64 rows, int keyColumns);
// The plan that runs: the one asked for, or for Automatic the server plan where the keys would need more
// than the budget (and the engine can run it), else the client plan.
RunPlan ChoosePlan(RunPlan asked, qint64 rows, int keyColumns, int memoryBudgetMB, bool serverPlanPossible);

// The room the client plan may give its keys, in MB: the settings' "MemoryBudgetMB" where it is a positive
// whole number, else the default.
int MemoryBudgetMB();

// Splits the positions (highest first) into deletions of at most batchSize positions each, in order.
QList<QList<qint64>> DeletionBatches(const QList<qint64>& positions, int batchSize);

// Builds the de-duplicated copy of request.table under request.newName and reads the new table back. How
// depends on how the engine numbers rows (RowNumbering): where each row of the chosen table can be named
// by its identity, the keys are read from the chosen table and the copy leaves the repeated rows out;
// otherwise the copy's rows are numbered, the keys are read from the copy in the order of those numbers,
// and the repeated rows are deleted by number. Either way the rows left out are exactly those found to
// repeat an earlier one. Every step reports its failure through trap with its line (100-104, 112-180); a
// failure that later steps depend on stops the run, so nothing is then sent to any table but the new one.
// The chosen table is only read. Runs on the calling thread; statements block it, the progress callback
// runs between rows.
// With a cancel token, the run can be stopped from another thread: the statement under way is interrupted,
// nothing more is sent, and what the run made is removed (the result says cancelled, with no report).
// askToReplace answers whether an existing table of a name the run is to make may be replaced.
DedupResult BuildDeduplicatedCopy(const DedupRequest& request, ErrorTrap& trap, const DedupProgressFn& progress = {},
                                  CancelToken* cancel = nullptr, const ReplaceQuestionFn& askToReplace = {});
