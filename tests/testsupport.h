#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "shell/messages.h"
#include "shell/wizard.h"

// Points the user's configuration folder (and the runtime folder Qt wants) at a fresh temporary folder
// for as long as it lives, so no test touches the real settings.
class TempConfig
{
public:
    TempConfig();
    ~TempConfig();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousConfig;
    bool m_hadConfig;
};

// Records every message box instead of showing it, while it lives.
class RecordingMessages : public Messages
{
public:
    enum class Kind { Information, ErrorReport, Confirmation };
    struct Entry
    {
        Kind kind;
        QString text;
        QString details;
    };

    RecordingMessages();
    ~RecordingMessages() override;

    void inform(QWidget* parent, const QString& text, const QString& details) override;
    void reportError(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text) override;

    QList<Entry> entries;
    bool confirmAnswer = false;
    // Called with each message as it is "shown", while the caller waits for it.
    std::function<void(const Entry&)> onMessage;

    QStringList texts() const;

private:
    Messages* m_previous;
};

// Creates an SQLite database file at path and runs the statements on it (one per entry).
void MakeSqliteFile(const QString& path, const QStringList& statements);
// Runs one query on an SQLite file and returns every row, values joined by "|" (null shown as "<null>").
QStringList QuerySqliteFile(const QString& path, const QString& query);
// The SID that selects an SQLite file.
inline QString SqliteSid(const QString& path)
{
    return QStringLiteral("sqlite:") + path;
}

// Options for a wizard under test: program folder as given, no home page, no browser, no splash, and an end
// of the program that does nothing (callers that count ends replace endProgram).
WizardOptions QuietWizardOptions(const QString& programFolder);
