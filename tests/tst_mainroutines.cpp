/*
 * Qt tests for small shell helpers: exact text lookup in a QListWidget, null-only defaulting of a
 * QVariant, file existence, centring a widget on the primary screen, and loading a cursor file.
 */
#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "shell/mainroutines.h"
#include "shell/windowroutines.h"

class TestMainRoutines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listContainsComparesExactly_data();
    void listContainsComparesExactly();
    void valueOrDefaultReplacesOnlyNull();
    void fileExists();
    void centerFormAppliesNegativeOffsets();
    void cursorFileNeedsACursorHeader();
};

void TestMainRoutines::listContainsComparesExactly_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("contains");
    QTest::newRow("empty list") << QStringList{} << "EMP" << false;
    QTest::newRow("exact") << QStringList{"DEPT", "EMP"} << "EMP" << true;
    QTest::newRow("differs in case") << QStringList{"emp"} << "EMP" << false;
    QTest::newRow("trailing blank") << QStringList{"EMP "} << "EMP" << false;
    QTest::newRow("several times") << QStringList{"EMP", "X", "EMP"} << "EMP" << true;
}

void TestMainRoutines::listContainsComparesExactly()
{
    QFETCH(QStringList, items);
    QFETCH(QString, text);
    QFETCH(bool, contains);
    QListWidget list;
    list.addItems(items);
    // Each row checks the lookup against whole, case-sensitive text: "emp" and "EMP " both miss.
    QCOMPARE(ListContains(&list, text), contains);
}

void TestMainRoutines::valueOrDefaultReplacesOnlyNull()
{
    QCOMPARE(ValueOrDefault(QVariant(), QString()).toString(), QString());
    QVERIFY(!ValueOrDefault(QVariant(), QString("x")).isNull());
    // Only a null QVariant takes the default. An empty string and the int 0 come back as they
    // were, with 0 still typed Int.
    QCOMPARE(ValueOrDefault(QVariant(QString("")), QString("fallback")).toString(), QString(""));
    QCOMPARE(ValueOrDefault(QVariant(0), QString()).toInt(), 0);
    QCOMPARE(ValueOrDefault(QVariant(0), QString()).typeId(), QMetaType::Int);
}

void TestMainRoutines::fileExists()
{
    QTemporaryDir dir;
    QVERIFY(!FileExists(""));
    QVERIFY(!FileExists(dir.filePath("missing")));
    // A path with an embedded NUL character, length 8, must report false.
    QVERIFY(!FileExists(QString::fromLatin1("bad\0path", 8)));
    QFile file(dir.filePath("present"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(FileExists(dir.filePath("present")));
}

void TestMainRoutines::centerFormAppliesNegativeOffsets()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget small;
    small.setFixedSize(200, 100);
    CenterForm(&small);
    // On a 1920x1080 screen at the origin, a 200x100 widget lands at (860, 490).
    QCOMPARE(small.pos(), QPoint(screen.x() + (screen.width() - 200) / 2, screen.y() + (screen.height() - 100) / 2));
    QWidget huge;
    huge.setFixedSize(screen.width() + 400, screen.height() + 200);
    CenterForm(&huge);
    // A widget 400 by 200 larger than the screen gets half of that as negative offsets, (-200,
    // -100) from the screen's corner, with no clamping to the screen.
    QCOMPARE(huge.pos(), QPoint(screen.x() - 200, screen.y() - 100));
}

void TestMainRoutines::cursorFileNeedsACursorHeader()
{
    // QFINDTESTDATA resolves the path from the test's source location. The hot spot (11, 1) is
    // read from the file itself.
    const auto hand = LoadCursorFile(QFINDTESTDATA("../resources/HAND-M.CUR"));
    QVERIFY(hand.has_value());
    QCOMPARE(hand->hotSpot(), QPoint(11, 1));
    QVERIFY(!LoadCursorFile(QFINDTESTDATA("../resources/verallion.png")).has_value());
    QVERIFY(!LoadCursorFile("/no/such/file.cur").has_value());
}

// QTEST_MAIN creates the application object that primaryScreen and the widgets need.
QTEST_MAIN(TestMainRoutines)
#include "tst_mainroutines.moc"
