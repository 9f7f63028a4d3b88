#pragma once

#include <functional>

#include <QString>

class CancelToken;

// The support address at the end of every error report.
inline const QString kSupportAddress = QStringLiteral("support@verallion.example");

// "in Verallix11/7/2013.<page>.<handler> ", the fixed tag that names a trapped handler in its reports.
QString LocationTag(const QString& page, const QString& handler);

// The error report's text: description, CR LF, tag, "at line ", the line, CR CR, the request to e-mail a
// screenshot. Kept byte for byte; turning the breaks into on-screen lines is the display's business.
QString ComposeErrorReport(const QString& description, const QString& tag, int line);

using ErrorReporter = std::function<void(const QString& description, const QString& tag, int line)>;

// The error trap of a button handler whose steps carry numbers (100, 102, ...): the numbers are what its error
// reports show after "at line", so they stay as they are whatever the code around them becomes. A step that throws is
// reported at once with its line and the handler goes on with the next step; a failure inside a routine
// a step calls counts as the step's. Failures of steps that later steps depend on can stop the rest of the
// run instead (dependentStep). Lives for one press of the button; not shared between threads.
class ErrorTrap
{
public:
    ErrorTrap(QString tag, ErrorReporter reporter);

    // Runs one numbered step. Returns false when it failed (and was reported) or was skipped because the
    // run has stopped.
    bool step(int line, const std::function<void()>& action);
    // The test of a conditional. A failed test is reported and counts as held, so the body runs.
    bool test(int line, const std::function<bool()>& condition);
    // A loop "while condition: body". A failing test is reported once and ends the loop; the body numbers
    // its own steps.
    void loopWhile(int line, const std::function<bool()>& condition, const std::function<void()>& body);
    // A step that later steps depend on: when it fails, it is reported and every later step is skipped.
    bool dependentStep(int line, const std::function<void()>& action);

    // Stops the run without a report (it was refused in words of its own): every later step is skipped.
    void stop() { m_stopped = true; }
    // Reports a failure found without an exception, as the step of that line.
    void report(int line, const QString& description);

    // A run that can be cancelled: once the token is cancelled, the next step stops the run without a
    // report, and so does a step that fails meanwhile (its statement was interrupted) or throws RunCancelled.
    void setCancelToken(const CancelToken* token) { m_cancel = token; }
    bool cancelled() const { return m_cancelled; }

    bool stopped() const { return m_stopped; }
    int failures() const { return m_failures; }
    const QString& tag() const { return m_tag; }

private:
    bool run(int line, const std::function<void()>& action);

    QString m_tag;
    ErrorReporter m_reporter;
    bool m_stopped = false;
    bool m_cancelled = false;
    const CancelToken* m_cancel = nullptr;
    int m_failures = 0;
};
