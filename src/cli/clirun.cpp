#include "cli/clirun.h"

#include <csignal>
#include <mutex>

#include <unistd.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSocketNotifier>

#include "core/settingsstore.h"
#include "db/dbroutines.h"
#include "db/sqldialect.h"
#include "db/statements.h"
#include "engine/backgroundrun.h"
#include "engine/runoutcome.h"

namespace {

std::mutex g_output; // statements come from the run's thread

void write(std::FILE* to, const QString& text)
{
    const std::lock_guard lock(g_output);
    std::fputs(text.toUtf8().constData(), to);
    std::fflush(to);
}

// A value as a statement would write it: texts quoted (so blanks show), blobs in hex, null as NULL.
QString shown(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("X'%1'").arg(QString::fromLatin1(value.toByteArray().toHex().toUpper()));
    if (value.typeId() == QMetaType::QString)
        return SqlDialect::quoteLiteral(value.toString());
    return value.toString();
}

QJsonValue jsonOf(const QVariant& value)
{
    if (value.isNull())
        return QJsonValue::Null;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        if (qAbs(value.toLongLong()) <= (qint64(1) << 53))
            return double(value.toLongLong());
        return value.toString();
    case QMetaType::Double:
        if (qIsFinite(value.toDouble()))
            return value.toDouble();
        return value.toString();
    case QMetaType::QByteArray:
        return QStringLiteral("\\x") + QString::fromLatin1(value.toByteArray().toHex());
    default:
        return value.toString();
    }
}

QJsonObject jsonRow(const QStringList& columns, const QVariantList& values)
{
    QJsonObject row;
    for (qsizetype i = 0; i < columns.size() && i < values.size(); ++i)
        row.insert(columns[i], jsonOf(values[i]));
    return row;
}

QString shownRow(const QStringList& columns, const QVariantList& values)
{
    QStringList parts;
    for (qsizetype i = 0; i < columns.size() && i < values.size(); ++i)
        parts << columns[i] + u'=' + shown(values[i]);
    return parts.join(QStringLiteral(", "));
}

void drawProgress(std::FILE* err, const DedupProgress& progress)
{
    QString bar;
    if (progress.stage == DedupStage::ReadingKeys && progress.rowsTotal > 0) {
        const int filled = int(30 * std::min(progress.rowsRead, progress.rowsTotal) / progress.rowsTotal);
        bar = QStringLiteral("[%1%2] ").arg(QString(filled, u'#'), QString(30 - filled, u'.'));
    }
    const QString wait = progress.lockWaitMs > 0 ? QStringLiteral(", waiting for another program's lock") : QString();
    write(err, QStringLiteral("\r\033[K%1%2%3").arg(bar, DescribeProgress(progress), wait));
}

// Ctrl+C reaches the run through a pipe that the event loop watches: a signal handler may do little else.
int g_interruptPipe[2] = {-1, -1};

void onInterrupt(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_interruptPipe[1], &byte, 1);
}

void printOutcome(const CliArguments& arguments, const DedupRequest& request, const DedupResult& result, std::FILE* out)
{
    const bool dry = request.options.dryRun;
    const qint64 kept = result.rowsRead - result.duplicatesRemoved;
    if (arguments.json) {
        QJsonObject object{{"rowsRead", double(result.rowsRead)},
                           {"duplicatesRemoved", double(result.duplicatesRemoved)},
                           {"rowsKept", double(kept)},
                           {"newTable", request.options.inPlace ? request.table : request.newName},
                           {"completed", result.completed},
                           {"dryRun", dry}};
        if (!request.options.removedTo.isEmpty())
            object.insert(QStringLiteral("removedTable"), request.options.removedTo);
        if (request.options.inPlace)
            object.insert(QStringLiteral("inPlace"), true);
        if (dry) {
            QJsonArray groups;
            for (const DuplicateGroupSample& group : result.sampleGroups) {
                QJsonArray repeats;
                for (const QVariantList& repeat : group.repeats)
                    repeats.append(jsonRow(result.sampleColumns, repeat));
                groups.append(QJsonObject{{"rows", double(group.rows)},
                                          {"kept", jsonRow(result.sampleColumns, group.kept)},
                                          {"repeats", repeats}});
            }
            object.insert(QStringLiteral("groupsWithRepeats"), double(result.groupsWithRepeats));
            object.insert(QStringLiteral("groups"), groups);
        }
        write(out, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n');
        return;
    }
    write(out, DescribeOutcome(request, result) + u'\n');
    if (!dry)
        return;
    for (qsizetype g = 0; g < result.sampleGroups.size(); ++g) {
        const DuplicateGroupSample& group = result.sampleGroups[g];
        QString text = QStringLiteral("\ngroup %1 of %2, %3 rows\n  kept    %4\n")
                           .arg(g + 1)
                           .arg(result.groupsWithRepeats)
                           .arg(group.rows)
                           .arg(shownRow(result.sampleColumns, group.kept));
        for (const QVariantList& repeat : group.repeats)
            text += QStringLiteral("  removed %1\n").arg(shownRow(result.sampleColumns, repeat));
        if (group.rows > group.repeats.size() + 1)
            text += QStringLiteral("  ... and %1 more\n").arg(group.rows - group.repeats.size() - 1);
        write(out, text);
    }
}

} // namespace

int RunCli(const CliArguments& arguments, std::FILE* out, std::FILE* err, bool progressBar)
{
    if (!arguments.usageError.isEmpty()) {
        write(err, QStringLiteral("verallion-cli: %1\nTry 'verallion-cli --help'.\n").arg(arguments.usageError));
        return kCliUsage;
    }
    // Statements go where the outcome goes, unless that must hold one JSON object only.
    std::FILE* sqlTo = arguments.json ? err : out;
    progressBar = progressBar && !(arguments.showSql && sqlTo == err);
    if (arguments.showSql)
        ShowStatementsTo([sqlTo](const QString& statement) {
            // A comment about the statements ends at its line's end, no statement to close.
            const bool comment = statement.startsWith(QLatin1String("-- "));
            write(sqlTo, statement + (comment ? QStringLiteral("\n") : QStringLiteral(";\n")));
        });

    DedupRequest request = arguments.request;
    // Tables in the way are replaced only when asked to; the run finds them, and its refusal is exit 3.
    request.mayReplaceNewTable = arguments.replace;
    request.options.mayReplaceRemovedTable = arguments.replace;
    if (const QString refused = RefuseRequest(request, DialectBeforeConnecting(request.settings)); !refused.isEmpty()) {
        write(err, QStringLiteral("verallion-cli: %1\n").arg(refused));
        return kCliRefused;
    }

    const QString clearLine = progressBar ? QStringLiteral("\r\033[K") : QString();
    BackgroundRun run(request, QStringLiteral("verallion-cli"),
                      [err, clearLine](const QString& description, const QString&, int) {
                          write(err, QStringLiteral("%1verallion-cli: %2\n").arg(clearLine, description));
                      });
    if (progressBar)
        QObject::connect(&run, &BackgroundRun::progressed, [err](const DedupProgress& p) { drawProgress(err, p); });
    QEventLoop loop;
    QObject::connect(&run, &BackgroundRun::finished, &loop, &QEventLoop::quit);
    std::unique_ptr<QSocketNotifier> interrupts;
    if (::pipe(g_interruptPipe) == 0) {
        interrupts = std::make_unique<QSocketNotifier>(g_interruptPipe[0], QSocketNotifier::Read);
        QObject::connect(interrupts.get(), &QSocketNotifier::activated, [&run] { run.cancel(); });
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
    }
    run.start();
    loop.exec();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    ShowStatementsTo({});
    if (progressBar)
        write(err, QStringLiteral("\r\033[K"));

    const DedupResult& result = run.result();
    if (arguments.showSql && request.options.dryRun && result.completed && !result.statementsOfARun.isEmpty())
        write(sqlTo, QStringLiteral("-- a run would send:\n") + result.statementsOfARun.join(QStringLiteral(";\n")) +
                         QStringLiteral(";\n"));
    if (result.completed || arguments.json)
        printOutcome(arguments, request, result, out);
    if (!result.completed) {
        QString outcome = DescribeUnfinishedRun(request, result);
        if (!result.tableInTheWay.isEmpty())
            outcome += QStringLiteral(" Add --replace to replace it, or choose another name.");
        write(err, QStringLiteral("verallion-cli: %1\n").arg(outcome));
    }
    return result.completed ? kCliDone : result.refused ? kCliRefused : kCliFailed;
}
