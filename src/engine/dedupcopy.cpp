#include "engine/dedupcopy.h"

#include <algorithm>

#include "core/errortrap.h"
#include "core/settingsstore.h"
#include "db/engine.h"
#include "engine/deduprun.h"

namespace {

// The run shapes. Each goes from the check of the table list (step 150) to the end of its copy, its
// statements from the run's WritePlan.

// Where making or dropping a table would end the snapshot (Capability::DefinitionsCommit), the tables are
// replaced and made, empty, before it begins; true where that was done (or the run stopped on the way).
bool MakeTablesFirst(DedupRun& run)
{
    if (!run.facts().dialect->supports(Capability::DefinitionsCommit))
        return false;
    if (run.send(run.plan().replacingTables()))
        run.send(run.plan().emptyTables());
    return true;
}

// The keys come from the chosen table, each with its row's name (identity or number); the copy leaves the
// repeats out. The key read and the copy share one snapshot.
void CopyLeavingRepeatsOut(DedupRun& run)
{
    const bool madeFirst = MakeTablesFirst(run);
    run.findDuplicates(run.facts().rows);
    if (!madeFirst)
        run.send(run.plan().replacingTables());
    if (run.nameDuplicatesByFunction() && run.send(run.plan().copyLeavingOut(run.duplicates())))
        run.tableFinished();
}

// The copy numbered from a sequence, then its keys read by those numbers and its repeats deleted by them.
void NumberTheCopy(DedupRun& run)
{
    const WritePlan plan = run.plan();
    run.send(plan.replacingTables());
    if (!run.send(plan.numberedCopy(run.facts().numbering)))
        return;
    run.findDuplicates(plan.copyRows());
    if (run.send(plan.afterTheCopysSearch(run.duplicates(), run.indexMade())))
        run.tableFinished();
}

// The database finds the first row of each group itself, in one statement: the client holds no keys.
void CopyFirstRowsFoundByTheDatabase(DedupRun& run)
{
    const bool madeFirst = MakeTablesFirst(run);
    run.countRows();
    if (!madeFirst)
        run.send(run.plan().replacingTables());
    if (!run.stopped() && run.send(run.plan().copyOfFirstRows(run.groupingKey())))
        run.tableFinished();
}

// Nothing written: the groups counted (by the database, or as the keys are filed) and the first few read.
void PreviewGroups(DedupRun& run)
{
    if (run.facts().plan == RunPlan::Server)
        run.countRows();
    else
        run.findDuplicates(run.facts().rows);
    run.sampleGroups();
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

// The definition kept and the clean-up in place need an engine that reads definitions (and the connection's
// own library for it); by its name where it is known before connecting.
QString refusedDefinition(const DedupOptions& options, const SqlDialect* dialect)
{
    if (!dialect || (!options.keepDefinition && !options.inPlace))
        return {};
    const bool copies = dialect->supports(Capability::CopiesDefinitions);
    if (copies && (!options.inPlace || dialect->supports(Capability::CleansInPlace)))
        return {};
    const EngineDriver& engine = EngineFor(dialect->engine());
    const QString reached = !dialect->routeName().isEmpty() ? dialect->routeName()
                            : &engine.dialect() == dialect  ? engine.dbmsName()
                                                            : QStringLiteral("%1 through ODBC").arg(engine.dbmsName());
    return QStringLiteral(
               "%1 works on SQLite, PostgreSQL, MariaDB and MySQL reached through their own drivers; on this "
               "database "
               "(%2) Verallion does not read a table's definition. Nothing was written.")
        .arg(options.inPlace ? QStringLiteral("Cleaning a table in place")
                             : QStringLiteral("Keeping the table's "
                                              "definition"),
             reached);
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
    return target.odbc ? nullptr : &EngineFor(target.engine).dialectFor(target);
}

QString KeepRowName(KeepRow keep)
{
    switch (keep) {
    case KeepRow::First:
        break;
    case KeepRow::Last:
        return QStringLiteral("last");
    case KeepRow::None:
        return QStringLiteral("none");
    }
    return QStringLiteral("first");
}

QString RefuseRequest(const DedupRequest& request, const SqlDialect* dialect, const QStringList& tableColumns)
{
    const DedupOptions& options = request.options;
    // In place there is no new table: its name is not used.
    QString why = options.inPlace ? QString() : RefuseNewName(request.newName, request.table, dialect);
    if (why.isEmpty() && options.inPlace && options.removedTo.isEmpty())
        why = QStringLiteral("Cleaning a table in place moves the removed rows to a table of their own, so that "
                             "nothing is lost. Please name that table.");
    if (why.isEmpty() && !options.removedTo.isEmpty())
        why = RefuseRemovedToName(options.removedTo, request.table, options.inPlace ? QString() : request.newName,
                                  dialect);
    if (why.isEmpty())
        why = refusedDefinition(options, dialect);
    if (!why.isEmpty())
        return why;
    if (request.columns.isEmpty())
        return QStringLiteral("No column was chosen to decide which rows are duplicates. Please choose at least one.");
    if (options.keep == KeepRow::None && !options.orderBy.isEmpty())
        return QStringLiteral("An order column decides which row of each group stays; with none of a repeated group "
                              "kept it decides nothing. Please leave it out.");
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
    if (!run.connect())
        return run.finish();
    if (run.dryRun())
        PreviewGroups(run);
    else if (run.facts().plan == RunPlan::Server)
        CopyFirstRowsFoundByTheDatabase(run);
    else if (run.facts().numbersACopy())
        NumberTheCopy(run);
    else
        CopyLeavingRepeatsOut(run);
    return run.finish();
}
