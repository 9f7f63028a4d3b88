#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "db/connectionstring.h"
#include "db/dbresultset.h"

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

// Which row of each group of equal keys stays.
enum class KeepRow { First, Last };

// How rows are matched and what the run makes; the defaults give the plain run and its statements.
struct DedupOptions
{
    bool ignoreCase = false;   // texts compared after Unicode case folding
    bool trim = false;         // blanks (spaces, tabs, line ends) at either end of a text ignored
    bool nullDistinct = false; // null and the empty text are two values
    // The first or last row of each group in the table's order, or in the order of the column orderBy
    // (ascending, nulls first; ties in the table's order). The new table keeps the table's order.
    KeepRow keep = KeepRow::First;
    QString orderBy;
    // Nothing is written: the result holds the counts and up to sampleGroups groups with their rows.
    bool dryRun = false;
    int sampleGroups = 5;
    // A second new table for the rows left out, same columns, in the table's order; empty for none. It is
    // replaced only where removedToListed (the user said so).
    QString removedTo;
    bool removedToListed = false;

    bool matchesAsTheRuleSays() const { return !ignoreCase && !trim && !nullDistinct; }
    // Whether the kept row is the first in the table's order (the plain run's).
    bool keepsFirstInTableOrder() const { return keep == KeepRow::First && orderBy.isEmpty(); }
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
    QString table;              // the chosen table, as the table list shows it
    QStringList columns;        // the columns that decide duplicates, in the chosen order
    QString newName;            // the new table's name, as typed
    bool newNameListed = false; // whether a table of this name may be replaced (the user said so)
    // How the rows are numbered where the engine's own way is not wanted (one it can do).
    std::optional<RowNumbering> numbering = {};
    RunPlan plan = RunPlan::Automatic;
    int memoryBudgetMB = kDefaultMemoryBudgetMB; // Automatic: the server plan for keys that need more
    DedupOptions options = {};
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
    bool tableMade = false; // the copy was created (complete or not), and is still there
    bool cancelled = false; // stopped on request; everything the run made was removed
    qint64 rowsRead = 0;
    qint64 duplicatesRemoved = 0;
    qint64 rowsInNewTable = 0;
    bool newTableRead = false;      // the new table could be read back
    RunPlan plan = RunPlan::Client; // the plan that ran
    DbResultSet rows;               // SELECT * FROM the new table, open when that read succeeded; for the grid
    bool removedTableMade = false;  // the table of the removed rows was created (complete or not)
    // A dry run's findings (rowsRead and duplicatesRemoved are then what a run would read and remove).
    qint64 groupsWithRepeats = 0;
    QStringList sampleColumns;
    QList<DuplicateGroupSample> sampleGroups;
    QStringList statementsOfARun; // what a run with these options would send, as far as the rows found tell
};

// The proposed name for the copy of a table: the name followed by "2", or by "Two" when it already ends
// in "2".
QString ProposeNewName(const QString& table);

// Why a new name cannot be used (empty, the chosen table's own name, holding a double quote, or longer than
// maxNameBytes bytes of UTF-8 where that is not 0); empty when it can.
QString RefuseNewName(const QString& newName, const QString& table, int maxNameBytes = 0);
// Why a name cannot be used for the table of the removed rows (as RefuseNewName, and not the new table's
// name); empty when it can.
QString RefuseRemovedToName(const QString& removedTo, const QString& table, const QString& newName,
                            int maxNameBytes = 0);
// About how many bytes the client plan's keys take for a table (its rows, its chosen columns).
qint64 EstimatedKeyBytes(qint64 rows, int keyColumns);
// The plan that runs: the one asked for, or for Automatic the server plan where the keys would need more
// than the budget (and the engine can run it), else the client plan.
RunPlan ChoosePlan(RunPlan asked, qint64 rows, int keyColumns, int memoryBudgetMB, bool serverPlanPossible);

// The room the client plan may give its keys, in MB: the settings' "MemoryBudgetMB" where it is a positive
// whole number, else the default.
int MemoryBudgetMB();

// The longest table name, in bytes, that the database these settings select takes; 0 where that is not known
// before connecting (or there is no limit).
int MaxNameBytes(const ConnectionSettings& settings);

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
DedupResult BuildDeduplicatedCopy(const DedupRequest& request, ErrorTrap& trap, const DedupProgressFn& progress = {},
                                  CancelToken* cancel = nullptr);
