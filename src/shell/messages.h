#pragma once

#include <QString>

#include "core/errortrap.h"

class QWidget;

// The one way the program shows a modal message. Production shows QMessageBox; tests install a recorder
// (Messages::install) and read what would have been shown. Used on the GUI thread only.
class Messages
{
public:
    virtual ~Messages() = default;

    // Informational box: title "Verallion", no icon, OK only. details, when given, is reachable from
    // the box (its detailed text) without replacing the message itself.
    virtual void inform(QWidget* parent, const QString& text, const QString& details = {}) = 0;
    // The error report: title "Application Error", warning icon, OK only.
    virtual void reportError(QWidget* parent, const QString& text) = 0;
    // A Yes/No question, title "Verallion", No by default. True for Yes.
    virtual bool confirm(QWidget* parent, const QString& text) = 0;

    static Messages& current();
    // Replaces the messages in use (nullptr restores the boxes) and returns the previous one.
    static Messages* install(Messages* messages);
};

// The text as a box shows it: CR LF and a lone CR become line breaks.
QString DisplayText(const QString& text);

// Shows the error report of a trapped handler's failed step.
void ErrorReport(const QString& description, const QString& tag, int line, QWidget* parent = nullptr);
// An ErrorReporter for ErrorTrap that shows each report over the given window.
ErrorReporter ReportOn(QWidget* parent);
