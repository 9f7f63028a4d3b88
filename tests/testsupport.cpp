#include "testsupport.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

TempConfig::TempConfig()
{
    m_hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QDir(m_dir.path()).filePath(QStringLiteral("config")).toUtf8());
    const QString runtime = QDir(m_dir.path()).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
}

TempConfig::~TempConfig()
{
    if (m_hadConfig)
        qputenv("XDG_CONFIG_HOME", m_previousConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

RecordingMessages::RecordingMessages() : m_previous(Messages::install(this)) {}

RecordingMessages::~RecordingMessages()
{
    Messages::install(m_previous);
}

void RecordingMessages::inform(QWidget*, const QString& text, const QString& details)
{
    entries.append({Kind::Information, text, details});
    if (onMessage)
        onMessage(entries.last());
}

void RecordingMessages::reportError(QWidget*, const QString& text)
{
    entries.append({Kind::ErrorReport, text, {}});
    if (onMessage)
        onMessage(entries.last());
}

bool RecordingMessages::confirm(QWidget*, const QString& text)
{
    entries.append({Kind::Confirmation, text, {}});
    if (onMessage)
        onMessage(entries.last());
    return confirmAnswer;
}

QStringList RecordingMessages::texts() const
{
    QStringList result;
    for (const Entry& entry : entries)
        result << entry.text;
    return result;
}

namespace {

template <typename Fn> void withFile(const QString& path, Fn fn)
{
    const QString name = QStringLiteral("testsupport-") + path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
        fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

void MakeSqliteFile(const QString& path, const QStringList& statements)
{
    withFile(path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        for (const QString& statement : statements) {
            if (!query.exec(statement))
                qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        }
    });
}

QStringList QuerySqliteFile(const QString& path, const QString& statement)
{
    QStringList rows;
    withFile(path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        if (!query.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.value(i).isNull() ? QStringLiteral("<null>") : query.value(i).toString());
            rows << values.join(u'|');
        }
    });
    return rows;
}

WizardOptions QuietWizardOptions(const QString& programFolder)
{
    WizardOptions options;
    options.programFolder = programFolder;
    options.random = [] { return 0.5; };
    options.openBrowser = [](const QString&) {};
    options.endProgram = [] {};
    options.splashShow = [] {};
    return options;
}
