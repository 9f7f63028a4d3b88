/*
 * Turns a run's request and result into the sentences users read, and after an unfinished run asks
 * the database which of the run's tables now exist. DescribeOutcome sends every run that did not
 * complete to DescribeUnfinishedRun, which chooses its wording from the flags on the result:
 * completed, refused, cancelled, finished, commitSent, tableMade, removedTableMade,
 * oldTableDropped and leftoversKnown. CheckWhatIsLeft rewrites the last four of these flags, so it
 * has to run before the result is described. Every count passes through GroupedNumber, so outcome
 * and progress texts share the same separators.
 */
#include "engine/runoutcome.h"

#include <QLocale>

#include "db/dbresultset.h"
#include "engine/runfacts.h"

QString DescribeUnfinishedRun(const DedupRequest& request, const DedupResult& result)
{
    if (result.completed)
        return {};
    // A refusal returns its own reason before any other case, dry runs included.
    if (result.refused)
        return result.refusal;
    const QString newName = request.newName;
    const QString removedTo = request.options.removedTo;
    if (request.options.dryRun)
        return result.cancelled ? QStringLiteral("Preview cancelled; nothing was written.")
                                : QStringLiteral("The preview did not finish; nothing was written.");
    if (request.options.inPlace) {
        // One transaction: the table of the removed rows holds them exactly where the deletions were committed
        // (where it was made before the transaction, it is empty until then).
        if (!result.leftoversKnown)
            return QStringLiteral("The run stopped, and whether it changed the table %1 could not be checked: %2")
                .arg(request.table, result.whyUnknown);
        // The order of these checks matters. If the removed-rows table exists but the commit was
        // never sent, it is the empty table made before the transaction, and the chosen table is
        // unchanged. If the commit was sent, the table holds rows that could not be read back.
        if (result.removedTableMade && !result.commitSent)
            return QStringLiteral("The table %1 was not changed. The empty table %2, made for the removed rows, could "
                                  "not be removed.")
                .arg(request.table, removedTo);
        if (result.removedTableMade)
            return QStringLiteral("The table %1 was cleaned in place and the removed rows are in %2, but they could "
                                  "not be read back.")
                .arg(request.table, removedTo);
        return result.cancelled
                   ? QStringLiteral("Cancelled: nothing was changed.")
                   : QStringLiteral("The table %1 was not changed, and nothing was made.").arg(request.table);
    }
    // Without leftoversKnown, the table flags below would be guesses, so the error text from the
    // failed check is shown instead.
    if (!result.leftoversKnown)
        return QStringLiteral("The run stopped, and whether it left the table %1 behind could not be checked: %2")
            .arg(newName, result.whyUnknown);
    QStringList said;
    // A run can be finished yet not completed because a failure was counted or the read-back for
    // the grid failed. Its table then exists, so only the read-back is mentioned.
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
    // The drop is reported only when no table of that name is left. Otherwise the sentence above
    // already names the table that stands there.
    if (result.oldTableDropped && !result.tableMade)
        said << QStringLiteral("The table %1 that was there before was dropped, as you agreed.").arg(newName);
    // An empty removedTo means no removed-rows table was asked for, so none is mentioned.
    if (result.removedTableMade && !removedTo.isEmpty())
        said << (result.finished
                     ? QStringLiteral("The removed rows are in %1.").arg(removedTo)
                     : QStringLiteral("The table %1 of the removed rows was left, incomplete.").arg(removedTo));
    return said.join(u' ');
}

QString GroupedNumber(qint64 n)
{
    // The user's own grouping; the C locale (no language set) groups nothing, so English grouping there.
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(n);
}

namespace {

QString number(qint64 n)
{
    return GroupedNumber(n);
}

} // namespace

QString DescribeOutcome(const DedupRequest& request, const DedupResult& result)
{
    if (!result.completed)
        return DescribeUnfinishedRun(request, result);
    // For example, 5000 rows read and 120 duplicates removed gives 4880 kept.
    const qint64 kept = result.rowsRead - result.duplicatesRemoved;
    if (request.options.dryRun)
        return QStringLiteral("Rows read: %1; duplicates that would be removed: %2 (groups: %3); rows that would be "
                              "kept: %4. Nothing was written.")
            .arg(number(result.rowsRead), number(result.duplicatesRemoved), number(result.groupsWithRepeats),
                 number(kept));
    QString text = QStringLiteral("Rows read: %1; duplicates removed: %2; rows kept: %3.")
                       .arg(number(result.rowsRead), number(result.duplicatesRemoved), number(kept));
    const DedupOptions& options = request.options;
    if (options.inPlace)
        return text + QStringLiteral(" The table %1 was cleaned in place; the removed rows are in %2, with its "
                                     "definition.")
                          .arg(request.table, options.removedTo);
    if (options.keepDefinition)
        text += QStringLiteral(" The new table %1 has the definition of %2.").arg(request.newName, request.table);
    if (result.removedTableMade)
        text += QStringLiteral(" The removed rows are in %1%2.")
                    .arg(options.removedTo,
                         options.keepDefinition ? QStringLiteral(", with the same definition") : QString());
    return text;
}

QString DescribeProgress(const DedupProgress& progress)
{
    switch (progress.stage) {
    case DedupStage::Connecting:
        return QStringLiteral("Connecting to the database…");
    case DedupStage::Copying:
        return QStringLiteral("Copying the table…");
    case DedupStage::Numbering:
        return QStringLiteral("Numbering the rows of the copy…");
    case DedupStage::ReadingKeys:
        // For example, 1000 of 5000 reads "Reading rows: 1,000 of 5,000" under English grouping.
        return QStringLiteral("Reading rows: %1 of %2").arg(number(progress.rowsRead), number(progress.rowsTotal));
    case DedupStage::Searching:
        return QStringLiteral("Searching for duplicates: %1 found so far").arg(number(progress.duplicatesFound));
    case DedupStage::Deleting:
        return QStringLiteral("Removing duplicates: %1 of %2")
            .arg(number(progress.rowsDeleted), number(progress.duplicatesFound));
    case DedupStage::Finishing:
        return QStringLiteral("Finishing the new table…");
    }
    // A stage value outside the cases above yields an empty text.
    return {};
}

void CheckWhatIsLeft(DbSession& session, const RunFacts& facts, const ConnectionSettings& settings, DedupResult& result)
{
    // The lambda overwrites the three table flags from what exists now. It is written once so the
    // run's session and a fresh one can both use it.
    const auto ask = [&](DbSession& on) {
        const auto exists = [&](const TableName& table) {
            DbResultSet found;
            found.setCounted(false);
            found.Open(facts.dialect->tableNamed(table), on);
            // The tableNamed query yields a count, so either no row or a zero means the table is
            // absent.
            return !found.Eof() && found.Fields(0).Value().toLongLong() > 0;
        };
        const bool newThere = exists(facts.newTable);
        const bool removedThere = !facts.removedTo.name.isEmpty() && exists(facts.removedTo);
        // A table of the new name that the run neither made nor dropped is the one that was there.
        result.tableMade = newThere && (result.tableMade || !facts.newTableExists);
        result.removedTableMade = removedThere && (result.removedTableMade || !facts.removedToExists);
        result.oldTableDropped = facts.newTableExists && !newThere;
    };
    try {
        // A closed session throws on purpose, so it takes the same fallback path as a failed
        // query.
        if (!session.isOpen())
            throw DbError(QStringLiteral("The connection is closed."));
        ask(session);
        return;
    } catch (const DbError&) {
    }
    // Any failure on the new connection, including the failure to open it, leaves the flags
    // unknown and records the error's description.
    try {
        DbSession again;
        again.Open(BuildConnectionString(settings));
        ask(again);
    } catch (const DbError& error) {
        result.leftoversKnown = false;
        result.whyUnknown = error.description();
    }
}
