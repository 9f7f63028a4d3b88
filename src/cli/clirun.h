#pragma once

#include <cstdio>

#include "cli/cliarguments.h"

// The command line's exit statuses.
enum CliExit { kCliDone = 0, kCliFailed = 1, kCliUsage = 2, kCliRefused = 3 };

// Runs what the arguments ask for: checks the names, makes (or, for a dry run, previews) the de-duplicated
// copy on a thread of its own, and writes the outcome to out and errors to err, with a progress bar there
// where progressBar. Ctrl+C cancels the run, which then removes what it made. Needs a QCoreApplication.
int RunCli(const CliArguments& arguments, std::FILE* out, std::FILE* err, bool progressBar);
