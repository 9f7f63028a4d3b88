/*
 * Shows the program's modal messages through a replaceable implementation: Messages::current
 * returns whatever install last set, or a QMessageBox-based default created on first use. Every
 * box runs its text through DisplayText. ErrorReport and ReportOn go through current(), so an
 * installed recorder sees them too.
 */
#include "shell/messages.h"

#include <QMessageBox>
#include <QPointer>

namespace {

const QString kApplicationTitle = QStringLiteral("Verallion");

class BoxMessages final : public Messages
{
public:
    void inform(QWidget* parent, const QString& text, const QString& details) override
    {
        QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, DisplayText(text), QMessageBox::Ok, parent);
        if (!details.isEmpty())
            box.setDetailedText(details);
        box.exec();
    }
    void reportError(QWidget* parent, const QString& text) override
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Application Error"), DisplayText(text), QMessageBox::Ok,
                        parent);
        box.exec();
    }
    bool confirm(QWidget* parent, const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, DisplayText(text), QMessageBox::Yes | QMessageBox::No,
                        parent);
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }
};

BoxMessages& boxes()
{
    static BoxMessages instance;
    return instance;
}

// Null means the boxes are in use; install(nullptr) returns to them.
Messages* g_current = nullptr;

} // namespace

Messages& Messages::current()
{
    return g_current ? *g_current : boxes();
}

Messages* Messages::install(Messages* messages)
{
    Messages* previous = g_current;
    g_current = messages;
    return previous;
}

QString DisplayText(const QString& text)
{
    QString shown = text;
    // CR LF is replaced first so it becomes a single break: "a\r\nb" gives "a\nb", not two breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

void ErrorReport(const QString& description, const QString& tag, int line, QWidget* parent)
{
    Messages::current().reportError(parent, ComposeErrorReport(description, tag, line));
}

ErrorReporter ReportOn(QWidget* parent)
{
    // If the window is destroyed before a report arrives, data() is null and the box shows without
    // a parent.
    QPointer<QWidget> guarded(parent);
    return [guarded](const QString& description, const QString& tag, int line) {
        ErrorReport(description, tag, line, guarded.data());
    };
}
