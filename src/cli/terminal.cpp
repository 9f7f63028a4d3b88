/*
 * Reads a password from a terminal with echo turned off. The settings saved in g_saved let both
 * the normal path and a SIGINT or SIGTERM handler restore the terminal.
 */
#include "cli/terminal.h"

#include <csignal>
#include <cstdio>
#include <string>

#include <QtGlobal>

#include <termios.h>
#include <unistd.h>

namespace {

// Filled by tcgetattr in AskPassword before echo goes off; restoreAndEnd reads it from a signal
// handler.
termios g_saved;

// A signal while the echo is off: the terminal gets it back before the program ends as the signal says.
void restoreAndEnd(int signal)
{
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    const char newline = '\n';
    // Only write and _exit are used here, since they may be called from a signal handler and stdio
    // may not.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, &newline, 1);
    ::_exit(128 + signal);
}

} // namespace

bool AskPassword(const QString& prompt, QString& password, QString& error)
{
    if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &g_saved) != 0) {
        error = QStringLiteral("--password asks on a terminal, and standard input is none; use --password-env VAR "
                               "(or PGPASSWORD or ~/.pgpass for PostgreSQL).");
        return false;
    }
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    termios quiet = g_saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // The handlers are set before echo goes off, so a signal at any later moment gives the echo
    // back; the previous handlers are restored afterwards.
    const auto previousInt = std::signal(SIGINT, restoreAndEnd);
    const auto previousTerm = std::signal(SIGTERM, restoreAndEnd);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string line;
    bool ended = false;
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        if (c == '\n') {
            ended = true;
            break;
        }
        line += char(c);
    }
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    std::fputs("\n", stderr);
    // End of input with nothing typed fails, but an empty line ended by Enter is an empty password
    // and succeeds.
    if (!ended && line.empty()) {
        error = QStringLiteral("No password was typed.");
        return false;
    }
    password = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    return true;
}
