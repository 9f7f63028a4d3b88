#pragma once

#include <QString>

// The per-user settings of the program, kept between runs. Every value is text under an application /
// section / key triple. On Windows the values live in the current user's registry, where earlier versions
// kept them; elsewhere in "<application>.ini" in the user's configuration folder (XDG_CONFIG_HOME, default
// ~/.config), readable by its owner only, since it holds the password as typed.
inline const QString kSettingsApplication = QStringLiteral("Kestrovan");
inline const QString kSettingsSection = QStringLiteral("Verallion");

// The keys of the values kept in that section, named once here.
namespace SettingKey {
// The connection page's three fields, as typed.
inline const QString OracleSid = QStringLiteral("OracleSID");
inline const QString OracleUser = QStringLiteral("OracleUser");
inline const QString OraclePassword = QStringLiteral("OraclePassword");
// The splash's "Hide this at next startup".
inline const QString ShowAgain = QStringLiteral("ShowAgain");
// The run's options, remembered by the wizard.
inline const QString IgnoreCase = QStringLiteral("IgnoreCase");
inline const QString Trim = QStringLiteral("Trim");
inline const QString NullDistinct = QStringLiteral("NullDistinct");
inline const QString Keep = QStringLiteral("Keep");
inline const QString OrderBy = QStringLiteral("OrderBy");
inline const QString RemovedTo = QStringLiteral("RemovedTo");
inline const QString KeepDefinition = QStringLiteral("KeepDefinition");
// The memory the client plan may give its keys, in MB.
inline const QString MemoryBudgetMB = QStringLiteral("MemoryBudgetMB");
} // namespace SettingKey

// The stored text, or defaultValue when the key was never written.
QString ReadSetting(const QString& application, const QString& section, const QString& key,
                    const QString& defaultValue = {});
// Stores the text at once, creating the application, section or key on first use.
void WriteSetting(const QString& application, const QString& section, const QString& key, const QString& value);

// Where the values of an application are stored (a file path, or a registry path on Windows).
QString SettingsLocation(const QString& application);
