/*
 * Reads the arguments that follow the program name and prints help or the version to standard
 * output, exiting with kCliDone. Otherwise it hands the run to RunCli, with a progress bar only
 * when standard error is a terminal.
 */
#include <cstdio>

#include <unistd.h>

#include <QCoreApplication>

#include "cli/cliarguments.h"
#include "cli/clirun.h"

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("verallion-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VERALLION_VERSION));
    const CliArguments arguments = ReadCliArguments(QCoreApplication::arguments().mid(1));
    if (arguments.help || arguments.version) {
        std::fputs(
            (arguments.help ? CliHelp() : QStringLiteral("verallion-cli " VERALLION_VERSION "\n")).toUtf8().constData(),
            stdout);
        return kCliDone;
    }
    return RunCli(arguments, stdout, stderr, ::isatty(STDERR_FILENO) == 1);
}
