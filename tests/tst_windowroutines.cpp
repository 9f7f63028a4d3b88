/*
 * Exercises three shell window helpers under Qt Test: ListContains, CenterForm and LoadCursorFile.
 * QTEST_MAIN runs each private slot as a test, and the _data slot feeds one run per row to the
 * slot of the same base name.
 */
#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QTest>

#include "shell/windowroutines.h"

class TestWindowRoutines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listContainsComparesExactly_data();
    void listContainsComparesExactly();
    void centerFormAppliesNegativeOffsets();
    void cursorFileNeedsACursorHeader();
};

void TestWindowRoutines::listContainsComparesExactly_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("contains");
    // Rows fix matching as exact and case-sensitive with no trimming, and a repeated entry is
    // still found.
    QTest::newRow("empty list") << QStringList{} << "EMP" << false;
    QTest::newRow("exact") << QStringList{"DEPT", "EMP"} << "EMP" << true;
    QTest::newRow("differs in case") << QStringList{"emp"} << "EMP" << false;
    QTest::newRow("trailing blank") << QStringList{"EMP "} << "EMP" << false;
    QTest::newRow("several times") << QStringList{"EMP", "X", "EMP"} << "EMP" << true;
}

void TestWindowRoutines::listContainsComparesExactly()
{
    QFETCH(QStringList, items);
    QFETCH(QString, text);
    QFETCH(bool, contains);
    QListWidget list;
    list.addItems(items);
    QCOMPARE(ListContains(&list, text), contains);
}

void TestWindowRoutines::centerFormAppliesNegativeOffsets()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget small;
    small.setFixedSize(200, 100);
    CenterForm(&small);
    // Centred position is the screen origin plus half the leftover space, e.g. a 1920-wide screen
    // gives x + 860.
    QCOMPARE(small.pos(), QPoint(screen.x() + (screen.width() - 200) / 2, screen.y() + (screen.height() - 100) / 2));
    QWidget huge;
    huge.setFixedSize(screen.width() + 400, screen.height() + 200);
    CenterForm(&huge);
    // For a widget larger than the screen, (-400)/2 and (-200)/2 give -200 and -100, so the
    // position is not clamped to the screen edge.
    QCOMPARE(huge.pos(), QPoint(screen.x() - 200, screen.y() - 100));
}

void TestWindowRoutines::cursorFileNeedsACursorHeader()
{
    // A PNG and a missing path must both yield no value.
    const auto hand = LoadCursorFile(QFINDTESTDATA("../resources/HAND-M.CUR"));
    QVERIFY(hand.has_value());
    QCOMPARE(hand->hotSpot(), QPoint(11, 1));
    QVERIFY(!LoadCursorFile(QFINDTESTDATA("../resources/verallion.png")).has_value());
    QVERIFY(!LoadCursorFile("/no/such/file.cur").has_value());
}

QTEST_MAIN(TestWindowRoutines)
#include "tst_windowroutines.moc"
