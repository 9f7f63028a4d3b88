#include "engine/dedupcopy.h"

#include <algorithm>

#include "core/errortrap.h"
#include "core/settingsstore.h"
#include "engine/deduprun.h"

namespace {

// The run shapes, one per way of numbering rows. Each goes from the check of the table list (line 150)
// to the drop of its temporary objects (line 178), in the order its engine needs.

// The keys come from the chosen table, each with its row's identity or number; the copy leaves the repeats
// out. The key read and the copy share one snapshot.
void CopyLeavingRepeatsOut(DedupRun& run)
{
    run.findDuplicates(run.sourceTable());
    run.replaceListedTable();
    run.makeCopyLeavingDuplicatesOut();
}

// The plain copy, then its rows numbered from a sequence in a column of their own.
void CopyThenNumberFromSequence(DedupRun& run)
{
    run.replaceListedTable();
    run.makeCopy([&](const SqlDialect& dialect) { return dialect.copyTable(run.newName(), run.sourceTable()); });
    run.makeSequence();
    run.numberCopyFromSequence();
    run.findDuplicatesInCopy();
    run.copyRemovedRowsFromCopy();
    run.deleteDuplicates();
    run.dropNumbering();
}

// The sequence first, then the copy numbered from it as its rows are written.
void NumberWhileCopying(DedupRun& run)
{
    run.replaceListedTable();
    run.makeSequence();
    run.makeCopy([&](const SqlDialect& dialect) {
        return dialect.copyTableNumberedFrom(run.newName(), run.sourceTable(), kTempColumnName, kTempSequenceName);
    });
    run.findDuplicatesInCopy();
    run.copyRemovedRowsFromCopy();
    run.deleteDuplicates();
    run.dropNumbering();
}

// The database finds the first row of each group itself, in one statement: the client holds no keys.
void CopyFirstRowsFoundByTheDatabase(DedupRun& run)
{
    run.countRows();
    run.replaceListedTable();
    run.makeCopyOfFirstRows();
}

// Nothing written: the groups counted (by the database, or as the keys are filed) and the first few read.
void PreviewGroups(DedupRun& run)
{
    if (run.plan() == RunPlan::Server) {
        run.countRows();
        run.countGroupsOnServer();
    } else {
        run.findDuplicates(run.sourceTable());
        run.sampleGroupsFound();
    }
}

// The words for a table a name is refused for: after "for", at the start of a sentence, and its name.
struct TableWords
{
    QString forIt;
    QString it;
    QString itsName;
};

QString refusedName(const QString& name, const QString& table, const SqlDialect* dialect, const TableWords& words)
{
    if (name.isEmpty())
        return QStringLiteral("No name was given for %1. Please type one.").arg(words.forIt);
    // SQLite takes CUSTOMERS and customers for one table: either would replace the chosen one.
    if (dialect ? dialect->sameTableName(name, table) : name == table)
        return QStringLiteral("%1 cannot have the name of the chosen table (%2), which is never replaced. Please "
                              "type another name.")
            .arg(words.it, table);
    if (name.contains(u'"'))
        return QStringLiteral("%1 contains a double quote (\"), which a table name cannot hold. Please type another "
                              "name.")
            .arg(words.itsName);
    const int maxNameBytes = dialect ? dialect->maxNameBytes() : 0;
    if (maxNameBytes > 0 && name.toUtf8().size() > maxNameBytes)
        return QStringLiteral("The name %1 is longer than the %2 bytes a table name may have in this database. "
                              "Please type a shorter one.")
            .arg(name, QString::number(maxNameBytes));
    return {};
}

bool namedIn(const QStringList& columns, const QString& column, const SqlDialect* dialect)
{
    return std::any_of(columns.cbegin(), columns.cend(), [&](const QString& listed) {
        return dialect ? dialect->sameColumnName(listed, column) : listed == column;
    });
}

} // namespace

QString ProposeNewName(const QString& table)
{
    return table.endsWith(u'2') ? table + QStringLiteral("Two") : table + QStringLiteral("2");
}

QString RefuseRemovedToName(const QString& removedTo, const QString& table, const QString& newName,
                            const SqlDialect* dialect)
{
    if (!removedTo.isEmpty() && (dialect ? dialect->sameTableName(removedTo, newName) : removedTo == newName))
        return QStringLiteral("The table of the removed rows cannot have the new table's name (%1). Please type "
                              "another name.")
            .arg(newName);
    return refusedName(removedTo, table, dialect,
                       {QStringLiteral("the table of the removed rows"),
                        QStringLiteral("The table of the removed rows"),
                        QStringLiteral("The name of the table of the removed rows")});
}

QString RefuseNewName(const QString& newName, const QString& table, const SqlDialect* dialect)
{
    return refusedName(
        newName, table, dialect,
        {QStringLiteral("the new table"), QStringLiteral("The new table"), QStringLiteral("The new table's name")});
}

qint64 EstimatedKeyBytes(qint64 rows, int keyColumns)
{
    // No table holds more rows than this; beyond it the product would overflow.
    rows = std::clamp<qint64>(rows, 0, qint64(1) << 40);
    // Per row: a slot and a length in the table, and some dozen bytes of key for each column (measured on
    // names, cities and prices: about 30 bytes for three columns, more with a second core's batches).
    return rows * (12 + 12 * qint64(keyColumns));
}

RunPlan ChoosePlan(RunPlan asked, qint64 rows, int keyColumns, int memoryBudgetMB, bool serverPlanPossible)
{
    if (!serverPlanPossible)
        return RunPlan::Client;
    if (asked != RunPlan::Automatic)
        return asked;
    return EstimatedKeyBytes(rows, keyColumns) > qint64(memoryBudgetMB) * 1024 * 1024 ? RunPlan::Server
                                                                                      : RunPlan::Client;
}

int MemoryBudgetMB()
{
    bool isNumber = false;
    const int budget = ReadSetting(kSettingsApplication, kSettingsSection, SettingKey::MemoryBudgetMB,
                                   QString::number(kDefaultMemoryBudgetMB))
                           .trimmed()
                           .toInt(&isNumber);
    return isNumber && budget > 0 ? budget : kDefaultMemoryBudgetMB;
}

const SqlDialect* DialectBeforeConnecting(const ConnectionSettings& settings)
{
    const DataSourceTarget target = ParseDataSource(settings.sid);
    return target.odbc ? nullptr : &SqlDialect::forEngine(target.engine);
}

QString RefuseRequest(const DedupRequest& request, const SqlDialect* dialect, const QStringList& tableColumns)
{
    const DedupOptions& options = request.options;
    QString why = RefuseNewName(request.newName, request.table, dialect);
    if (why.isEmpty() && !options.removedTo.isEmpty())
        why = RefuseRemovedToName(options.removedTo, request.table, request.newName, dialect);
    if (!why.isEmpty())
        return why;
    if (request.columns.isEmpty())
        return QStringLiteral("No column was chosen to decide which rows are duplicates. Please choose at least one.");
    if (options.dryRun && (options.sampleGroups < 0 || options.sampleGroups > 1000))
        return QStringLiteral("A preview shows from 0 to 1000 groups; %1 were asked for.").arg(options.sampleGroups);
    if (tableColumns.isEmpty())
        return {};
    for (const QString& column : request.columns) {
        if (!namedIn(tableColumns, column, dialect))
            return QStringLiteral("The table %1 has no column named %2.").arg(request.table, column);
    }
    if (!options.orderBy.isEmpty() && !namedIn(tableColumns, options.orderBy, dialect))
        return QStringLiteral("The table %1 has no column named %2, which was to decide which row of each group "
                              "stays. Please choose another in the options.")
            .arg(request.table, options.orderBy);
    return {};
}

QString DescribeUnfinishedRun(const DedupRequest& request, const DedupResult& result)
{
    if (result.completed)
        return {};
    if (result.refused)
        return result.refusal;
    const QString newName = request.newName;
    const QString removedTo = request.options.removedTo;
    if (request.options.dryRun)
        return result.cancelled ? QStringLiteral("Preview cancelled; nothing was written.")
                                : QStringLiteral("The preview did not finish; nothing was written.");
    if (!result.leftoversKnown)
        return QStringLiteral("The run stopped, and whether it left the table %1 behind could not be checked: %2")
            .arg(newName, result.whyUnknown);
    QStringList said;
    if (result.finished && result.tableMade)
        said << QStringLiteral("The new table %1 was made, but it could not be read back.").arg(newName);
    else if (result.cancelled)
        said << (result.tableMade ? QStringLiteral("Cancelled. The unfinished table %1 could not be removed; the next "
                                                   "run replaces it.")
                                        .arg(newName)
                                  : QStringLiteral("Cancelled: nothing was made."));
    else
        said << (result.tableMade
                     ? QStringLiteral("The new table %1 is incomplete: not every step succeeded.").arg(newName)
                     : QStringLiteral("The new table %1 was not made.").arg(newName));
    if (result.oldTableDropped && !result.tableMade)
        said << QStringLiteral("The table %1 that was there before was dropped, as you agreed.").arg(newName);
    if (result.removedTableMade && !removedTo.isEmpty())
        said << (result.finished
                     ? QStringLiteral("The removed rows are in %1.").arg(removedTo)
                     : QStringLiteral("The table %1 of the removed rows was left, incomplete.").arg(removedTo));
    return said.join(u' ');
}

QList<QList<qint64>> DeletionBatches(const QList<qint64>& positions, int batchSize)
{
    QList<QList<qint64>> batches;
    for (qsizetype first = 0; first < positions.size(); first += batchSize)
        batches.append(positions.mid(first, batchSize));
    return batches;
}

DedupResult BuildDeduplicatedCopy(const DedupRequest& request, ErrorTrap& trap, const DedupProgressFn& progress,
                                  CancelToken* cancel, const ReplaceQuestionFn& askToReplace)
{
    DedupRun run(request, trap, progress, cancel, askToReplace);
    run.prepare();
    const bool connected = run.connect();
    if (connected && run.dryRun()) {
        PreviewGroups(run);
    } else if (connected && run.plan() == RunPlan::Server) {
        CopyFirstRowsFoundByTheDatabase(run);
    } else if (!run.trapStopped()) {
        switch (run.numbering()) {
        case RowNumbering::RowIdentity:
        case RowNumbering::NumberedRead:
            CopyLeavingRepeatsOut(run);
            break;
        case RowNumbering::SequenceAfterCopy:
            CopyThenNumberFromSequence(run);
            break;
        case RowNumbering::SequenceWhileCopying:
            NumberWhileCopying(run);
            break;
        }
    }
    return run.finish();
}
