/*
 * Runs one command-line call from its read arguments to its exit status. A usage error or a failed
 * password prompt ends the call at once. Otherwise a Lookup on its own connection lists names or
 * checks them, RefuseRequest checks the request, and a BackgroundRun does the work while a local
 * event loop waits for its finished signal. Ctrl+C and SIGTERM reach that loop through a pipe and
 * cancel the run. The Report is then filled with the run's members and ends through done or fail.
 */
#include "cli/clirun.h"

#include <csignal>
#include <optional>

#include <unistd.h>

#include <QEventLoop>
#include <QSet>
#include <QSocketNotifier>

#include "cli/clilookup.h"
#include "cli/jsontext.h"
#include "cli/terminal.h"
#include "db/sqldialect.h"
#include "db/statements.h"
#include "engine/backgroundrun.h"
#include "engine/runoutcome.h"

namespace {

// A value as a statement would write it: texts quoted (so blanks show), blobs in hex, null as NULL.
QString shown(const QVariant& value)
{
    // For example, the bytes 0x0a 0xff are shown as X'0AFF'. Texts go through quoteLiteral, so a
    // leading blank shows inside the quotes. Anything else uses QVariant's toString.
    if (value.isNull())
        return QStringLiteral("NULL");
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("X'%1'").arg(QString::fromLatin1(value.toByteArray().toHex().toUpper()));
    if (value.typeId() == QMetaType::QString)
        return SqlDialect::quoteLiteral(value.toString());
    return value.toString();
}

QString shownRow(const QStringList& columns, const QVariantList& values)
{
    QStringList parts;
    // Stops at the shorter of the two lists, so a row with fewer values than columns shows only
    // the pairs it has.
    for (qsizetype i = 0; i < columns.size() && i < values.size(); ++i)
        parts << columns[i] + u'=' + shown(values[i]);
    return parts.join(QStringLiteral(", "));
}

// A row as a JSON object, its members in the table's column order.
QString jsonRow(const QStringList& columns, const QVariantList& values, const QSet<QString>& numberColumns)
{
    // An empty row, which is the kept row under --keep none, becomes JSON null.
    if (values.isEmpty())
        return QStringLiteral("null");
    JsonMembers members;
    for (qsizetype i = 0; i < columns.size() && i < values.size(); ++i)
        members.append({columns[i], JsonValue(values[i], numberColumns.contains(columns[i]))});
    return JsonObject(members);
}

void drawProgress(std::FILE* err, const DedupProgress& progress)
{
    QString bar;
    // A bar is drawn only while keys are being read and a total is known. For example, 250 of 1000
    // rows gives 30*250/1000 = 7 '#' and 23 '.'. The min keeps a count above the total at a full
    // bar.
    if (progress.stage == DedupStage::ReadingKeys && progress.rowsTotal > 0) {
        const int filled = int(30 * std::min(progress.rowsRead, progress.rowsTotal) / progress.rowsTotal);
        bar = QStringLiteral("[%1%2] ").arg(QString(filled, u'#'), QString(30 - filled, u'.'));
    }
    const QString wait = progress.lockWaitMs > 0 ? QStringLiteral(", waiting for another program's lock") : QString();
    // "\r\033[K" moves to the start of the line and clears it, so each draw replaces the one
    // before.
    WriteText(err, QStringLiteral("\r\033[K%1%2%3").arg(bar, DescribeProgress(progress), wait));
}

// Ctrl+C and SIGTERM reach the run through a pipe that the event loop watches, as the signal's number: a
// signal handler may do little else.
int g_interruptPipe[2] = {-1, -1};

// Writes the signal's number as one byte. The main loop reads that byte, records the signal and
// cancels the run.
void onInterrupt(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_interruptPipe[1], &byte, 1);
}

// The outcome of a completed run in words: the counts, and for a dry run its first groups.
QString outcomeText(const CliArguments& arguments, const DedupRequest& request, const DedupResult& result)
{
    QString text;
    if (arguments.wholeRows)
        text += QStringLiteral("No --keys given: rows are duplicates when every column is equal (%1).\n")
                    .arg(request.columns.join(QStringLiteral(", ")));
    text += DescribeOutcome(request, result) + u'\n';
    if (!request.options.dryRun)
        return text;
    // Only the sampled groups are shown. Their numbering runs against groupsWithRepeats, so "group
    // 1 of 40" can appear with just 5 groups listed.
    for (qsizetype g = 0; g < result.sampleGroups.size(); ++g) {
        const DuplicateGroupSample& group = result.sampleGroups[g];
        text += QStringLiteral("\ngroup %1 of %2, %3 rows\n")
                    .arg(GroupedNumber(g + 1), GroupedNumber(result.groupsWithRepeats), GroupedNumber(group.rows));
        if (!group.kept.isEmpty())
            text += QStringLiteral("  kept    %1\n").arg(shownRow(result.sampleColumns, group.kept));
        for (const QVariantList& repeat : group.repeats)
            text += QStringLiteral("  removed %1\n").arg(shownRow(result.sampleColumns, repeat));
        // The rows of the group not shown. For example, 10 rows with a kept row and 3 repeats
        // shown leave 10-3-1 = 6.
        const qint64 more = group.rows - group.repeats.size() - (group.kept.isEmpty() ? 0 : 1);
        if (more > 0)
            text += QStringLiteral("  ... and %1 more\n").arg(GroupedNumber(more));
    }
    return text;
}

void addRunMembers(Report& report, const CliArguments& arguments, const DedupRequest& request,
                   const DedupResult& result, bool connected, const QSet<QString>& numberColumns)
{
    // The members are added in the order they appear in the JSON object, after completed,
    // exitStatus and error.
    const bool dry = request.options.dryRun;
    report.add(QStringLiteral("table"), JsonString(AsGiven(arguments.source)));
    report.add(QStringLiteral("keys"), JsonStrings(request.columns));
    report.add(QStringLiteral("wholeRows"), JsonBool(arguments.wholeRows));
    report.add(QStringLiteral("dryRun"), JsonBool(dry));
    // The plan is known only once the run has connected, so otherwise it is left out.
    if (connected)
        report.add(QStringLiteral("plan"), result.plan == RunPlan::Server ? JsonString(QStringLiteral("server"))
                                                                          : JsonString(QStringLiteral("client")));
    report.add(QStringLiteral("rowsRead"), JsonNumber(result.rowsRead));
    report.add(QStringLiteral("duplicatesRemoved"), JsonNumber(result.duplicatesRemoved));
    // Derived from the counts, not reported by the run: 100 rows read with 7 removed gives 93.
    report.add(QStringLiteral("rowsKept"), JsonNumber(result.rowsRead - result.duplicatesRemoved));
    // With --in-place the cleaned table is the source table itself, so its name is given here
    // instead of the new one.
    report.add(QStringLiteral("newTable"), JsonString(request.options.inPlace ? request.table : request.newName));
    if (request.options.inPlace)
        report.add(QStringLiteral("inPlace"), JsonBool(true));
    if (!request.options.removedTo.isEmpty())
        report.add(QStringLiteral("removedTable"), JsonString(request.options.removedTo));
    // The groups are added only for a completed dry run.
    if (!dry || !result.completed)
        return;
    QStringList groups;
    for (const DuplicateGroupSample& group : result.sampleGroups) {
        QStringList repeats;
        for (const QVariantList& repeat : group.repeats)
            repeats << jsonRow(result.sampleColumns, repeat, numberColumns);
        groups << JsonObject({{QStringLiteral("rows"), JsonNumber(group.rows)},
                              {QStringLiteral("kept"), jsonRow(result.sampleColumns, group.kept, numberColumns)},
                              {QStringLiteral("repeats"), JsonArray(repeats)}});
    }
    report.add(QStringLiteral("groupsWithRepeats"), JsonNumber(result.groupsWithRepeats));
    report.add(QStringLiteral("columns"), JsonStrings(result.sampleColumns));
    report.add(QStringLiteral("groups"), JsonArray(groups));
}

// Those of the run's tables that it made and that are there afterwards; null where that is not known.
QString tablesMade(const DedupRequest& request, const DedupResult& result)
{
    // null in the JSON object means it could not be checked, which is different from an empty list
    // of tables.
    if (!result.leftoversKnown)
        return QStringLiteral("null");
    QStringList made;
    if (result.tableMade)
        made << request.newName;
    if (result.removedTableMade)
        made << request.options.removedTo;
    return JsonStrings(made);
}

} // namespace

int RunCli(const CliArguments& given, std::FILE* out, std::FILE* err, bool progressBar)
{
    // Works on a copy, because the password prompt fills the password and checkColumns fills the
    // keys.
    CliArguments arguments = given;
    Report report(arguments, out, err);
    if (!arguments.usageError.isEmpty())
        return report.fail(kCliUsage, arguments.usageError);
    // The prompt comes before any connection, and a prompt that fails counts as a usage error.
    if (arguments.askPassword) {
        QString why;
        if (!AskPassword(QStringLiteral("Password for %1: ")
                             .arg(arguments.request.settings.user.isEmpty() ? arguments.request.settings.sid
                                                                            : arguments.request.settings.user),
                         arguments.request.settings.password, why))
            return report.fail(kCliUsage, why);
    }
    // Statements go where the outcome goes, unless that must hold one JSON object only.
    std::FILE* sqlTo = arguments.json ? err : out;
    // A bar on standard error would mix with statements written there, so it is dropped when they
    // go to err; it is also dropped with --quiet.
    progressBar = progressBar && !arguments.quiet && !(arguments.showSql && sqlTo == err);
    if (arguments.showSql)
        ShowStatementsTo([sqlTo](const QString& statement) {
            // A comment about the statements ends at its line's end, no statement to close.
            const bool comment = statement.startsWith(QLatin1String("-- "));
            WriteText(sqlTo, statement + (comment ? QStringLiteral("\n") : QStringLiteral(";\n")));
        });
    // Its destructor clears the statement sink on every return below, so no statement is written
    // after this call ends.
    struct StopShowing
    {
        ~StopShowing() { ShowStatementsTo({}); }
    } stopShowing;

    DedupRequest& request = arguments.request;
    QSet<QString> numberColumns;
    {
        LogComment(QStringLiteral("tables and columns, looked up on a connection of the command line's own"));
        Lookup lookup(arguments, report);
        if (const QString failed = lookup.connect(); !failed.isEmpty())
            return report.fail(kCliFailed, failed);
        // Catches a DbError from the listings and lookups; connect turns its own errors into
        // words.
        try {
            if (arguments.listTables)
                return lookup.listTables();
            if (const std::optional<Refusal> refused = lookup.findTable())
                return report.fail(refused->status, refused->why);
            if (arguments.listColumns)
                return lookup.listColumns();
            if (const std::optional<Refusal> refused = lookup.checkColumns())
                return report.fail(refused->status, refused->why);
        } catch (const DbError& error) {
            return report.fail(kCliFailed, error.description());
        }
        // Copied out before the Lookup is destroyed at the end of the block.
        numberColumns = lookup.numberColumns();
        lookup.close();
    }
    request.schema = arguments.source.schema;
    request.newSchema = arguments.newTable.schema;
    // Tables in the way are replaced only when asked to; the run finds them, and its refusal is exit 3.
    request.mayReplaceNewTable = arguments.replace;
    request.options.mayReplaceRemovedTable = arguments.replace;
    // Checked with the dialect that the settings point to, before the run connects.
    if (const QString refused = RefuseRequest(request, DialectBeforeConnecting(request.settings)); !refused.isEmpty())
        return report.fail(kCliRefused, refused);

    LogComment(QStringLiteral("the run, on a connection of its own (it reads the table's columns again)"));
    // Clears any bar before a failure line, so the message does not run on from it.
    const QString clearLine = progressBar ? QStringLiteral("\r\033[K") : QString();
    QStringList failures; // reported while the run goes on; the JSON object tells them at the end
    // Each failure is written at once and also kept, so the final JSON object can carry it.
    BackgroundRun run(request, QStringLiteral("verallion-cli"),
                      [&, err, clearLine](const QString& description, const QString&, int) {
                          failures << description;
                          WriteText(err, QStringLiteral("%1verallion-cli: %2\n").arg(clearLine, description));
                      });
    if (progressBar)
        QObject::connect(&run, &BackgroundRun::progressed, [err](const DedupProgress& p) { drawProgress(err, p); });
    QEventLoop loop;
    QObject::connect(&run, &BackgroundRun::finished, &loop, &QEventLoop::quit);
    int interruptedBy = 0;
    std::unique_ptr<QSocketNotifier> interrupts;
    // If the pipe cannot be made, no handler is installed and the signals keep their default
    // action.
    if (::pipe(g_interruptPipe) == 0) {
        interrupts = std::make_unique<QSocketNotifier>(g_interruptPipe[0], QSocketNotifier::Read);
        QObject::connect(interrupts.get(), &QSocketNotifier::activated, [&run, &interruptedBy] {
            char signal = 0;
            // Only the first signal is recorded, but every signal calls cancel.
            if (::read(g_interruptPipe[0], &signal, 1) == 1 && interruptedBy == 0)
                interruptedBy = signal;
            run.cancel();
        });
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
    }
    run.start();
    loop.exec();
    // Restored once the loop ends, so a signal after the run gets its default action.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (progressBar)
        WriteText(err, QStringLiteral("\r\033[K"));

    const DedupResult& result = run.result();
    // For a completed dry run, the statements a real run would send are shown after those actually
    // sent.
    if (arguments.showSql && request.options.dryRun && result.completed && !result.statementsOfARun.isEmpty())
        WriteText(sqlTo, QStringLiteral("-- a run would send:\n") +
                             result.statementsOfARun.join(QStringLiteral(";\n")) + QStringLiteral(";\n"));
    // A refusal over a table in the way comes from the run after it has connected, so the plan is
    // known then too.
    addRunMembers(report, arguments, request, result, !result.refused || result.tableInTheWay.size() > 0,
                  numberColumns);
    if (result.completed) {
        report.add(QStringLiteral("tablesMade"), tablesMade(request, result));
        return report.done(outcomeText(arguments, request, result));
    }
    QString outcome = DescribeUnfinishedRun(request, result);
    if (!result.tableInTheWay.isEmpty())
        outcome += QStringLiteral(" Add --replace to replace it, or choose another name.");
    // The failures were said as they came; the JSON object holds them with the outcome.
    const QString error = result.refused || failures.isEmpty() ? outcome : failures.join(u' ') + u' ' + outcome;
    // A signal gives 128 plus its number: SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    // Otherwise the status is refused or failed.
    const int status = interruptedBy != 0 ? 128 + interruptedBy : result.refused ? kCliRefused : kCliFailed;
    // Standard error gets only the outcome, because the failures were written there as they came.
    return report.fail(status, error, tablesMade(request, result), outcome);
}
