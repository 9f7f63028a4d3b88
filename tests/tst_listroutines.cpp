/*
 * Data-driven Qt tests for two list helpers. RemoveListedItems deletes from one QListWidget every
 * item whose text appears in a second widget. DistinctValues drops repeated ints. Each _data slot
 * builds a table of named rows, and QTest runs the matching slot once per row, which reads each
 * column with QFETCH by the name it was added under.
 */
#include <QListWidget>
#include <QTest>

#include "pages/listroutines.h"
#include "testsupport.h"

class TestListRoutines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void removeListedItems_data();
    void removeListedItems();
    void distinctValues_data();
    void distinctValues();
};

void TestListRoutines::removeListedItems_data()
{
    QTest::addColumn<QStringList>("a");
    QTest::addColumn<QStringList>("b");
    QTest::addColumn<int>("selected"); // the selected row of a before, or -1
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("selectedAfter"); // the selected text of a after, or empty for none
    const QStringList a{"ID", "NAME", "ID", "CITY"};
    // "ID" sits at rows 0 and 2 of a, and both copies go, so only NAME is left.
    QTest::newRow("every repeat of a listed text goes")
        << a << QStringList{"ID", "CITY"} << -1 << QStringList{"NAME"} << "";
    // A duplicate entry in b must not remove an extra item or fail. Only the two ID rows go.
    QTest::newRow("a text listed twice removes each index once")
        << a << QStringList{"ID", "ID"} << -1 << QStringList{"NAME", "CITY"} << "";
    // Matching is exact, so "id" and "ID " match nothing and a comes back unchanged.
    QTest::newRow("case counts") << a << QStringList{"id"} << -1 << a << "";
    QTest::newRow("blanks count") << a << QStringList{"ID "} << -1 << a << "";
    QTest::newRow("empty b changes nothing") << a << QStringList{} << -1 << a << "";
    QTest::newRow("empty a stays empty") << QStringList{} << QStringList{"ID"} << -1 << QStringList{} << "";
    QTest::newRow("everything listed") << QStringList{"X", "Y"} << QStringList{"Y", "X"} << -1 << QStringList{} << "";
    QTest::newRow("unlisted texts keep their order")
        << QStringList{"C", "X", "B", "A"} << QStringList{"X"} << -1 << QStringList{"C", "B", "A"} << "";
    QTest::newRow("removing the selected item leaves no selection")
        << QStringList{"ID", "NAME", "CITY"} << QStringList{"ID"} << 0 << QStringList{"NAME", "CITY"} << "";
    // CITY moves from row 2 to row 1, but the selection follows the item, not the row number.
    QTest::newRow("removing another item keeps the selection")
        << QStringList{"ID", "NAME", "CITY"} << QStringList{"ID"} << 2 << QStringList{"NAME", "CITY"} << "CITY";
}

void TestListRoutines::removeListedItems()
{
    QFETCH(QStringList, a);
    QFETCH(QStringList, b);
    QFETCH(int, selected);
    QFETCH(QStringList, left);
    QFETCH(QString, selectedAfter);
    QListWidget listA;
    QListWidget listB;
    listA.setSelectionMode(QAbstractItemView::SingleSelection);
    listA.addItems(a);
    listB.addItems(b);
    // With SingleSelection, making a row current also selects it, and -1 clears it. The next line
    // checks that this setup took hold before the call under test.
    listA.setCurrentRow(selected);
    QCOMPARE(SelectedRow(&listA), selected);
    RemoveListedItems(&listA, &listB);
    QCOMPARE(ItemsOf(&listA), left);
    // The list of texts to remove must be left untouched.
    QCOMPARE(ItemsOf(&listB), b);
    if (selectedAfter.isEmpty())
        QVERIFY(listA.selectedItems().isEmpty());
    else
        QCOMPARE(SelectedText(&listA), selectedAfter);
}

void TestListRoutines::distinctValues_data()
{
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QList<int>>("distinct");
    QTest::newRow("adjacent repeat") << QList<int>{1, 3, 3, 5} << QList<int>{1, 3, 5};
    // The first 2 is dropped and the later one kept, so the output order follows each value's last
    // place.
    QTest::newRow("a value survives at its last place") << QList<int>{2, 1, 2} << QList<int>{1, 2};
    QTest::newRow("no repeats") << QList<int>{4, 0, 9} << QList<int>{4, 0, 9};
    QTest::newRow("all the same") << QList<int>{7, 7, 7} << QList<int>{7};
    QTest::newRow("empty") << QList<int>{} << QList<int>{};
}

void TestListRoutines::distinctValues()
{
    QFETCH(QList<int>, values);
    QFETCH(QList<int>, distinct);
    QCOMPARE(DistinctValues(values), distinct);
}

QTEST_MAIN(TestListRoutines)
#include "tst_listroutines.moc"
