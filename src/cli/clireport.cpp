/*
 * Writes what one command-line call tells. Report collects JSON members as the call goes on and
 * writes them once, through done or fail, either as one JSON object on standard output or as
 * words. All writing goes through WriteText, whose lock keeps output from the run's thread and the
 * main thread whole.
 */
#include "cli/clireport.h"

#include <mutex>

#include "cli/clirun.h"

namespace {

// A single lock guards both streams, so a statement and a progress line never interleave, even on
// different streams.
std::mutex g_output;

} // namespace

void WriteText(std::FILE* to, const QString& text)
{
    const std::lock_guard lock(g_output);
    std::fputs(text.toUtf8().constData(), to);
    std::fflush(to);
}

// The members added so far come after completed, exitStatus and error. Listings get no tablesMade.
// The words always go to standard error, with a hint to try --help for usage errors.
int Report::fail(int status, const QString& error, const QString& tablesMade, const QString& said)
{
    if (m_arguments.json) {
        JsonMembers members{{QStringLiteral("completed"), JsonBool(false)},
                            {QStringLiteral("exitStatus"), JsonNumber(status)},
                            {QStringLiteral("error"), JsonString(error)}};
        members += m_members;
        if (!m_arguments.listTables && !m_arguments.listColumns)
            members.append({QStringLiteral("tablesMade"), tablesMade});
        WriteText(m_out, JsonObject(members) + u'\n');
    }
    QString text = QStringLiteral("verallion-cli: %1\n").arg(said.isEmpty() ? error : said);
    if (status == kCliUsage)
        text += QStringLiteral("Try 'verallion-cli --help'.\n");
    WriteText(m_err, text);
    return status;
}

// With --json only the object is written and the words are dropped; without it, --quiet drops them
// as well.
int Report::done(const QString& text)
{
    if (m_arguments.json) {
        JsonMembers members{{QStringLiteral("completed"), JsonBool(true)},
                            {QStringLiteral("exitStatus"), JsonNumber(kCliDone)}};
        WriteText(m_out, JsonObject(members + m_members) + u'\n');
    } else if (!m_arguments.quiet) {
        WriteText(m_out, text);
    }
    return kCliDone;
}
