#include "cli/clirun.h"

#include <csignal>
#include <mutex>
#include <optional>

#include <unistd.h>

#include <QEventLoop>
#include <QSet>
#include <QSocketNotifier>

#include "cli/closestnames.h"
#include "cli/jsontext.h"
#include "cli/terminal.h"
#include "db/dbresultset.h"
#include "db/sqldialect.h"
#include "db/statements.h"
#include "db/valuefamily.h"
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

QString shownRow(const QStringList& columns, const QVariantList& values)
{
    QStringList parts;
    for (qsizetype i = 0; i < columns.size() && i < values.size(); ++i)
        parts << columns[i] + u'=' + shown(values[i]);
    return parts.join(QStringLiteral(", "));
}

// A row as a JSON object, its members in the table's column order.
QString jsonRow(const QStringList& columns, const QVariantList& values, const QSet<QString>& numberColumns)
{
    if (values.isEmpty())
        return QStringLiteral("null");
    JsonMembers members;
    for (qsizetype i = 0; i < columns.size() && i < values.size(); ++i)
        members.append({columns[i], JsonValue(values[i], numberColumns.contains(columns[i]))});
    return JsonObject(members);
}

QString jsonNumber(qint64 n)
{
    return QString::number(n);
}

QString jsonBool(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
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

// Ctrl+C and SIGTERM reach the run through a pipe that the event loop watches, as the signal's number: a
// signal handler may do little else.
int g_interruptPipe[2] = {-1, -1};

void onInterrupt(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_interruptPipe[1], &byte, 1);
}

// A table as the user named it, with its schema where one was named.
QString asGiven(const TableName& table)
{
    return table.schema.isEmpty() ? table.name : table.schema + u'.' + table.name;
}

// Refused before anything was written, in words.
struct Refusal
{
    int status;
    QString why;
};

// What one call of the command line tells, gathered as it goes, written at its end: the words on standard
// output and error, or the one JSON object.
class Report
{
public:
    Report(const CliArguments& arguments, std::FILE* out, std::FILE* err)
        : m_arguments(arguments), m_out(out), m_err(err)
    {}

    void add(const QString& name, const QString& json) { m_members.append({name, json}); }

    // Ends with a failure or refusal: its words on standard error (said, where they differ from the error
    // the JSON object holds), and the JSON object where asked for.
    int fail(int status, const QString& error, const QString& tablesMade = QStringLiteral("[]"),
             const QString& said = {})
    {
        if (m_arguments.json) {
            JsonMembers members{{QStringLiteral("completed"), jsonBool(false)},
                                {QStringLiteral("exitStatus"), jsonNumber(status)},
                                {QStringLiteral("error"), JsonString(error)}};
            members += m_members;
            if (!m_arguments.listTables && !m_arguments.listColumns)
                members.append({QStringLiteral("tablesMade"), tablesMade});
            write(m_out, JsonObject(members) + u'\n');
        }
        QString text = QStringLiteral("verallion-cli: %1\n").arg(said.isEmpty() ? error : said);
        if (status == kCliUsage)
            text += QStringLiteral("Try 'verallion-cli --help'.\n");
        write(m_err, text);
        return status;
    }

    int done(const QString& text)
    {
        if (m_arguments.json) {
            JsonMembers members{{QStringLiteral("completed"), jsonBool(true)},
                                {QStringLiteral("exitStatus"), jsonNumber(kCliDone)}};
            write(m_out, JsonObject(members + m_members) + u'\n');
        } else if (!m_arguments.quiet) {
            write(m_out, text);
        }
        return kCliDone;
    }

private:
    const CliArguments& m_arguments;
    std::FILE* m_out;
    std::FILE* m_err;
    JsonMembers m_members;
};

QStringList firstColumn(DbSession& session, const QString& query)
{
    QStringList values;
    DbResultSet rows;
    rows.Open(query, session);
    for (; !rows.Eof(); rows.MoveNext())
        values << rows.Fields(0).Value().toString();
    rows.Close();
    return values;
}

// The listings, and the names of a run looked up before it starts: the table (with the closest ones where it
// is not there), its columns, the keys (every column where none are given).
class Lookup
{
public:
    Lookup(CliArguments& arguments, Report& report) : m_arguments(arguments), m_report(report) {}

    // Connects; the failure in words, or empty.
    QString connect()
    {
        try {
            m_session.Open(BuildConnectionString(m_arguments.request.settings));
            return {};
        } catch (const DbError& error) {
            return QStringLiteral("Could not connect to %1: %2")
                .arg(m_arguments.request.settings.sid, error.description());
        }
    }

    int listTables()
    {
        const SqlDialect& sql = m_session.dialect();
        QStringList lines;
        QStringList tables;
        for (const QString& name : firstColumn(m_session, sql.tableList())) {
            lines << name;
            DbResultSet estimate;
            estimate.Open(sql.estimatedRows(m_session.table(name), {}), m_session);
            const qint64 rows = estimate.Eof() ? 0 : estimate.Fields(0).Value().toLongLong();
            estimate.Close();
            tables << JsonObject({{QStringLiteral("name"), JsonString(name)},
                                  {QStringLiteral("estimatedRows"), jsonNumber(std::max<qint64>(rows, 0))}});
        }
        m_report.add(QStringLiteral("tables"), JsonArray(tables));
        return m_report.done(lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n');
    }

    // The chosen table's columns (name, declared type, hidden), looked up; a refusal where it has none.
    std::optional<Refusal> findTable()
    {
        const SqlDialect& sql = m_session.dialect();
        const TableName& given = m_arguments.source;
        m_table = given.schema.isEmpty() ? m_session.table(given.name) : given;
        DbResultSet columns;
        try {
            columns.Open(sql.tableColumns(m_table), m_session);
        } catch (const DbError& error) {
            return Refusal{kCliRefused, error.description()};
        }
        for (; !columns.Eof(); columns.MoveNext()) {
            const bool hidden = columns.Fields(2).Value().toInt() == 1;
            if (hidden)
                continue;
            m_columns << columns.Fields(0).Value().toString();
            m_types << columns.Fields(1).Value().toString();
            // Where the engine names the family: a number that comes as text (a numeric) is still a number.
            if (columns.Fields().count() > 3 &&
                ValueFamilyNamed(columns.Fields(3).Value().toString()) == ValueFamily::Number)
                m_numberColumns.insert(m_columns.last());
        }
        columns.Close();
        if (!m_columns.isEmpty())
            return {};
        // The list holds the tables of the user's own schema only: no use for a name of another.
        const QString closest =
            given.schema.isEmpty() ? DidYouMean(given.name, firstColumn(m_session, sql.tableList())) : QString();
        return Refusal{kCliRefused,
                       QStringLiteral("The table %1 was not found in this database.%2").arg(asGiven(given), closest)};
    }

    int listColumns()
    {
        QStringList lines;
        QStringList columns;
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            lines << m_columns[i] + u'\t' + m_types[i];
            columns << JsonObject(
                {{QStringLiteral("name"), JsonString(m_columns[i])}, {QStringLiteral("type"), JsonString(m_types[i])}});
        }
        m_report.add(QStringLiteral("table"), JsonString(asGiven(m_arguments.source)));
        m_report.add(QStringLiteral("columns"), JsonArray(columns));
        return m_report.done(lines.join(u'\n') + u'\n');
    }

    // Every column named must be one of the table's; without --keys, every column is a key.
    std::optional<Refusal> checkColumns()
    {
        DedupRequest& request = m_arguments.request;
        if (m_arguments.wholeRows)
            request.columns = m_columns;
        const SqlDialect& sql = m_session.dialect();
        const auto check = [&](const QString& column, const QString& use) -> std::optional<Refusal> {
            for (const QString& name : std::as_const(m_columns)) {
                if (sql.sameColumnName(name, column))
                    return {};
            }
            return Refusal{kCliRefused, QStringLiteral("The table %1 has no column named %2%3.%4")
                                            .arg(request.table, column, use, DidYouMean(column, m_columns))};
        };
        for (const QString& column : std::as_const(request.columns)) {
            if (auto refused = check(column, QString()))
                return refused;
        }
        if (!request.options.orderBy.isEmpty())
            return check(request.options.orderBy, QStringLiteral(" (--order-by)"));
        return {};
    }

    void close() { m_session.Close(); }
    const QSet<QString>& numberColumns() const { return m_numberColumns; }

private:
    CliArguments& m_arguments;
    Report& m_report;
    DbSession m_session;
    TableName m_table;
    QStringList m_columns; // those SELECT * gives, in their order
    QStringList m_types;
    QSet<QString> m_numberColumns;
};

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
    for (qsizetype g = 0; g < result.sampleGroups.size(); ++g) {
        const DuplicateGroupSample& group = result.sampleGroups[g];
        text += QStringLiteral("\ngroup %1 of %2, %3 rows\n")
                    .arg(GroupedNumber(g + 1), GroupedNumber(result.groupsWithRepeats), GroupedNumber(group.rows));
        if (!group.kept.isEmpty())
            text += QStringLiteral("  kept    %1\n").arg(shownRow(result.sampleColumns, group.kept));
        for (const QVariantList& repeat : group.repeats)
            text += QStringLiteral("  removed %1\n").arg(shownRow(result.sampleColumns, repeat));
        const qint64 more = group.rows - group.repeats.size() - (group.kept.isEmpty() ? 0 : 1);
        if (more > 0)
            text += QStringLiteral("  ... and %1 more\n").arg(GroupedNumber(more));
    }
    return text;
}

void addRunMembers(Report& report, const CliArguments& arguments, const DedupRequest& request,
                   const DedupResult& result, bool connected, const QSet<QString>& numberColumns)
{
    const bool dry = request.options.dryRun;
    report.add(QStringLiteral("table"), JsonString(asGiven(arguments.source)));
    report.add(QStringLiteral("keys"), JsonStrings(request.columns));
    report.add(QStringLiteral("wholeRows"), jsonBool(arguments.wholeRows));
    report.add(QStringLiteral("dryRun"), jsonBool(dry));
    if (connected)
        report.add(QStringLiteral("plan"), result.plan == RunPlan::Server ? JsonString(QStringLiteral("server"))
                                                                          : JsonString(QStringLiteral("client")));
    report.add(QStringLiteral("rowsRead"), jsonNumber(result.rowsRead));
    report.add(QStringLiteral("duplicatesRemoved"), jsonNumber(result.duplicatesRemoved));
    report.add(QStringLiteral("rowsKept"), jsonNumber(result.rowsRead - result.duplicatesRemoved));
    report.add(QStringLiteral("newTable"), JsonString(request.options.inPlace ? request.table : request.newName));
    if (request.options.inPlace)
        report.add(QStringLiteral("inPlace"), jsonBool(true));
    if (!request.options.removedTo.isEmpty())
        report.add(QStringLiteral("removedTable"), JsonString(request.options.removedTo));
    if (!dry || !result.completed)
        return;
    QStringList groups;
    for (const DuplicateGroupSample& group : result.sampleGroups) {
        QStringList repeats;
        for (const QVariantList& repeat : group.repeats)
            repeats << jsonRow(result.sampleColumns, repeat, numberColumns);
        groups << JsonObject({{QStringLiteral("rows"), jsonNumber(group.rows)},
                              {QStringLiteral("kept"), jsonRow(result.sampleColumns, group.kept, numberColumns)},
                              {QStringLiteral("repeats"), JsonArray(repeats)}});
    }
    report.add(QStringLiteral("groupsWithRepeats"), jsonNumber(result.groupsWithRepeats));
    report.add(QStringLiteral("columns"), JsonStrings(result.sampleColumns));
    report.add(QStringLiteral("groups"), JsonArray(groups));
}

// Those of the run's tables that it made and that are there afterwards; null where that is not known.
QString tablesMade(const DedupRequest& request, const DedupResult& result)
{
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
    CliArguments arguments = given;
    Report report(arguments, out, err);
    if (!arguments.usageError.isEmpty())
        return report.fail(kCliUsage, arguments.usageError);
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
    progressBar = progressBar && !arguments.quiet && !(arguments.showSql && sqlTo == err);
    if (arguments.showSql)
        ShowStatementsTo([sqlTo](const QString& statement) {
            // A comment about the statements ends at its line's end, no statement to close.
            const bool comment = statement.startsWith(QLatin1String("-- "));
            write(sqlTo, statement + (comment ? QStringLiteral("\n") : QStringLiteral(";\n")));
        });
    struct StopShowing
    {
        ~StopShowing() { ShowStatementsTo({}); }
    } stopShowing;

    DedupRequest& request = arguments.request;
    QSet<QString> numberColumns;
    {
        Lookup lookup(arguments, report);
        if (const QString failed = lookup.connect(); !failed.isEmpty())
            return report.fail(kCliFailed, failed);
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
        numberColumns = lookup.numberColumns();
        lookup.close();
    }
    request.schema = arguments.source.schema;
    request.newSchema = arguments.newTable.schema;
    // Tables in the way are replaced only when asked to; the run finds them, and its refusal is exit 3.
    request.mayReplaceNewTable = arguments.replace;
    request.options.mayReplaceRemovedTable = arguments.replace;
    if (const QString refused = RefuseRequest(request, DialectBeforeConnecting(request.settings)); !refused.isEmpty())
        return report.fail(kCliRefused, refused);

    const QString clearLine = progressBar ? QStringLiteral("\r\033[K") : QString();
    QStringList failures; // reported while the run goes on; the JSON object tells them at the end
    BackgroundRun run(request, QStringLiteral("verallion-cli"),
                      [&, err, clearLine](const QString& description, const QString&, int) {
                          failures << description;
                          write(err, QStringLiteral("%1verallion-cli: %2\n").arg(clearLine, description));
                      });
    if (progressBar)
        QObject::connect(&run, &BackgroundRun::progressed, [err](const DedupProgress& p) { drawProgress(err, p); });
    QEventLoop loop;
    QObject::connect(&run, &BackgroundRun::finished, &loop, &QEventLoop::quit);
    int interruptedBy = 0;
    std::unique_ptr<QSocketNotifier> interrupts;
    if (::pipe(g_interruptPipe) == 0) {
        interrupts = std::make_unique<QSocketNotifier>(g_interruptPipe[0], QSocketNotifier::Read);
        QObject::connect(interrupts.get(), &QSocketNotifier::activated, [&run, &interruptedBy] {
            char signal = 0;
            if (::read(g_interruptPipe[0], &signal, 1) == 1 && interruptedBy == 0)
                interruptedBy = signal;
            run.cancel();
        });
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
    }
    run.start();
    loop.exec();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (progressBar)
        write(err, QStringLiteral("\r\033[K"));

    const DedupResult& result = run.result();
    if (arguments.showSql && request.options.dryRun && result.completed && !result.statementsOfARun.isEmpty())
        write(sqlTo, QStringLiteral("-- a run would send:\n") + result.statementsOfARun.join(QStringLiteral(";\n")) +
                         QStringLiteral(";\n"));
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
    const int status = interruptedBy != 0 ? 128 + interruptedBy : result.refused ? kCliRefused : kCliFailed;
    return report.fail(status, error, tablesMade(request, result), outcome);
}
