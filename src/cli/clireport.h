#pragma once

#include <cstdio>

#include <QString>

#include "cli/cliarguments.h"
#include "cli/jsontext.h"

// Writes text to a stream at once, whole: statements also come from the run's thread.
void WriteText(std::FILE* to, const QString& text);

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
             const QString& said = {});

    int done(const QString& text);

private:
    const CliArguments& m_arguments;
    std::FILE* m_out;
    std::FILE* m_err;
    JsonMembers m_members;
};
