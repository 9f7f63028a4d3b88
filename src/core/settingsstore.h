#pragma once

#include <QString>

// The per-user settings of the program, kept between runs. Every value is text under an application /
// section / key triple. On Windows the values live in the current user's registry, where earlier versions
// kept them; elsewhere in "<application>.ini" in the user's configuration folder (XDG_CONFIG_HOME, default
// ~/.config), readable by its owner only, since it holds the password as typed.
inline const QString kSettingsApplication = QStringLiteral("Kestrovan");
inline const QString kSettingsSection = QStringLiteral("Verallion");

// The stored text, or defaultValue when the key was never written.
QString ReadSetting(const QString& application, const QString& section, const QString& key,
                    const QString& defaultValue = {});
// Stores the text at once, creating the application, section or key on first use.
void WriteSetting(const QString& application, const QString& section, const QString& key, const QString& value);

// Where the values of an application are stored (a file path, or a registry path on Windows).
QString SettingsLocation(const QString& application);
