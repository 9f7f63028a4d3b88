/*
 * Checks that WriteSetting and ReadSetting, addressed by application, section and key, keep values
 * unchanged across a round trip. A missing key or section yields the caller's default, a later
 * write replaces an earlier one, and the file sits in the configuration folder with owner-only
 * access. Every test first creates a TempConfig, so the settings file lands in a temporary
 * configuration folder.
 */
#include <QFile>
#include <QTest>

#include "core/settingsstore.h"
#include "testsupport.h"

class TestSettingsStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTripKeepsValuesUnchanged_data();
    void roundTripKeepsValuesUnchanged();
    void missingKeyGivesTheDefault();
    void fileIsInTheConfigurationFolderAndPrivate();
    void laterWriteReplacesEarlier();
};

void TestSettingsStore::roundTripKeepsValuesUnchanged_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "ZEMA";
    // Characters with meaning in key=value text must still come back exactly as written.
    QTest::newRow("semicolon and equals") << "a;b=c;";
    // A stored empty value reads back empty, not as the default "default".
    QTest::newRow("empty") << "";
    QTest::newRow("blanks kept") << "  padded  ";
    QTest::newRow("quotes and backslashes") << "\"x\\y'z\"";
    QTest::newRow("sqlite path") << "sqlite:/tmp/some dir/demo.db";
    QTest::newRow("non-ASCII") << QString::fromUtf8("pässwörd€");
    QTest::newRow("line break") << "two\nlines";
}

void TestSettingsStore::roundTripKeepsValuesUnchanged()
{
    TempConfig config;
    QFETCH(QString, value);
    WriteSetting(kSettingsApplication, kSettingsSection, "OraclePassword", value);
    QCOMPARE(ReadSetting(kSettingsApplication, kSettingsSection, "OraclePassword", "default"), value);
}

void TestSettingsStore::missingKeyGivesTheDefault()
{
    TempConfig config;
    QCOMPARE(ReadSetting(kSettingsApplication, kSettingsSection, "ShowAgain", "0"), QString("0"));
    WriteSetting(kSettingsApplication, kSettingsSection, "OracleSID", "X");
    // Another key written in the same section does not make this never-written key appear; its
    // default "" is returned.
    QCOMPARE(ReadSetting(kSettingsApplication, kSettingsSection, "OracleUser", ""), QString());
    // Keys are scoped by section, so the same key in another section gives the default.
    QCOMPARE(ReadSetting(kSettingsApplication, "OtherSection", "OracleSID", "d"), QString("d"));
}

void TestSettingsStore::fileIsInTheConfigurationFolderAndPrivate()
{
    TempConfig config;
    WriteSetting(kSettingsApplication, kSettingsSection, "OraclePassword", "secret");
    const QString path = SettingsLocation(kSettingsApplication);
    QVERIFY2(path.startsWith(config.path()), qPrintable(path));
    QVERIFY(path.endsWith("/Kestrovan.ini"));
    QVERIFY(QFile::exists(path));
    // ReadUser and WriteUser describe the current user, who owns the file here, so they are masked
    // off. Exactly the owner's read and write bits must remain, with none for group or others.
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Both the section header and the value are stored as readable text in the file.
    QVERIFY(text.contains("[Verallion]"));
    QVERIFY(text.contains("secret"));
}

void TestSettingsStore::laterWriteReplacesEarlier()
{
    TempConfig config;
    // Typing "ZEMA" letter by letter writes each prefix in turn; the last one stays.
    for (const char* prefix : {"Z", "ZE", "ZEM", "ZEMA"})
        WriteSetting(kSettingsApplication, kSettingsSection, "OracleSID", prefix);
    QCOMPARE(ReadSetting(kSettingsApplication, kSettingsSection, "OracleSID"), QString("ZEMA"));
    WriteSetting(kSettingsApplication, kSettingsSection, "OracleSID", "");
    // Writing an empty value replaces the earlier one and reads back empty rather than the default
    // "d".
    QCOMPARE(ReadSetting(kSettingsApplication, kSettingsSection, "OracleSID", "d"), QString());
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
