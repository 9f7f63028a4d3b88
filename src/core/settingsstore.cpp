#include "core/settingsstore.h"

#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The location is worked out on every call, so a changed XDG_CONFIG_HOME (as tests set it) takes effect.
std::unique_ptr<QSettings> open(const QString& application)
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(SettingsLocation(application), QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(SettingsLocation(application), QSettings::IniFormat);
#endif
}

} // namespace

QString SettingsLocation(const QString& application)
{
#ifdef Q_OS_WIN
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\") + application;
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + application +
           QStringLiteral(".ini");
#endif
}

QString ReadSetting(const QString& application, const QString& section, const QString& key, const QString& defaultValue)
{
    return open(application)->value(section + u'/' + key, defaultValue).toString();
}

void WriteSetting(const QString& application, const QString& section, const QString& key, const QString& value)
{
#ifndef Q_OS_WIN
    const QString path = SettingsLocation(application);
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!QFile::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Created readable by its owner only before anything is written into it: it holds the password.
        QFile file(path);
        (void)file.open(QIODevice::WriteOnly, ownerOnly);
    }
#endif
    {
        auto settings = open(application);
        settings->setValue(section + u'/' + key, value);
        settings->sync();
    }
#ifndef Q_OS_WIN
    QFile::setPermissions(path, ownerOnly);
#endif
}
