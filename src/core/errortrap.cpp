/*
 * Runs a button handler's numbered steps under one trap. Each step, test and loop goes through
 * run, which turns any exception into a description, reports it with the step's line and counts
 * it. A cancel is told apart and ends the run without a report. m_stopped is shared by every entry
 * point, so after a failed dependentStep, stop or a seen cancel, every later call returns at once.
 */
#include "core/errortrap.h"

#include <exception>
#include <new>

#include "core/canceltoken.h"
#include "core/describederror.h"

QString LocationTag(const QString& page, const QString& handler)
{
    return QStringLiteral("in Verallix11/7/2013.") + page + u'.' + handler + u' ';
}

QString ComposeErrorReport(const QString& description, const QString& tag, int line)
{
    return description + QStringLiteral("\r\n") + tag + QStringLiteral("at line ") + QString::number(line) +
           QStringLiteral("\r\r") + QStringLiteral("Please email screenshot of this message to ") + kSupportAddress;
}

ErrorTrap::ErrorTrap(QString tag, ErrorReporter reporter) : m_tag(std::move(tag)), m_reporter(std::move(reporter)) {}

void ErrorTrap::report(int line, const QString& description)
{
    ++m_failures;
    if (m_reporter)
        m_reporter(description, m_tag, line);
}

bool ErrorTrap::run(int line, const std::function<void()>& action)
{
    QString description;
    bool cancelledHere = false;
    try {
        if (m_cancel)
            m_cancel->check();
        action();
        return true;
    } catch (const RunCancelled&) {
        cancelledHere = true;
    } catch (const DescribedError& error) {
        description = error.description();
    } catch (const std::bad_alloc&) {
        description = QStringLiteral("Out of memory.");
    } catch (const std::exception& error) {
        description = QString::fromLocal8Bit(error.what());
    } catch (...) {
        description = QStringLiteral("Unexpected failure.");
    }
    // A failure after the token was cancelled counts as a cancel, since an interrupted statement
    // surfaces as an ordinary error.
    if (cancelledHere || (m_cancel && m_cancel->isCancelled())) {
        // Whatever failed was stopped on purpose: no report, and nothing more runs.
        m_cancelled = true;
        m_stopped = true;
        return false;
    }
    report(line, description);
    return false;
}

bool ErrorTrap::step(int line, const std::function<void()>& action)
{
    if (m_stopped)
        return false;
    return run(line, action);
}

bool ErrorTrap::test(int line, const std::function<bool()>& condition)
{
    if (m_stopped)
        return false;
    bool held = true;
    // held stays true when the condition throws, so a failed test lets the body run.
    run(line, [&] { held = condition(); });
    return held;
}

void ErrorTrap::loopWhile(int line, const std::function<bool()>& condition, const std::function<void()>& body)
{
    while (!m_stopped) {
        bool held = false;
        if (!run(line, [&] { held = condition(); }))
            return;
        if (!held)
            return;
        body();
    }
}

bool ErrorTrap::dependentStep(int line, const std::function<void()>& action)
{
    if (m_stopped)
        return false;
    if (run(line, action))
        return true;
    m_stopped = true;
    return false;
}
