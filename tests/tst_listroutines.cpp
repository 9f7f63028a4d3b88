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
    void removingTheSelectedItemLeavesNoSelection();
    void removingAnotherItemKeepsTheSelection();
    void distinctValues_data();
    void distinctValues();
};

void TestListRoutines::removeListedItems_data()
{
    QTest::addColumn<QStringList>("a");
    QTest::addColumn<QStringList>("b");
    QTest::addColumn<QStringList>("left");
    const QStringList a{"ID", "NAME", "ID", "CITY"};
    QTest::newRow("every repeat of a listed text goes") << a << QStringList{"ID", "CITY"} << QStringList{"NAME"};
    QTest::newRow("a text listed twice removes each index once")
        << a << QStringList{"ID", "ID"} << QStringList{"NAME", "CITY"};
    QTest::newRow("case counts") << a << QStringList{"id"} << a;
    QTest::newRow("blanks count") << a << QStringList{"ID "} << a;
    QTest::newRow("empty b changes nothing") << a << QStringList{} << a;
    QTest::newRow("empty a stays empty") << QStringList{} << QStringList{"ID"} << QStringList{};
    QTest::newRow("everything listed") << QStringList{"X", "Y"} << QStringList{"Y", "X"} << QStringList{};
    QTest::newRow("unlisted texts keep their order")
        << QStringList{"C", "X", "B", "A"} << QStringList{"X"} << QStringList{"C", "B", "A"};
}

void TestListRoutines::removeListedItems()
{
    QFETCH(QStringList, a);
    QFETCH(QStringList, b);
    QFETCH(QStringList, left);
    QListWidget listA;
    QListWidget listB;
    listA.addItems(a);
    listB.addItems(b);
    RemoveListedItems(&listA, &listB);
    QCOMPARE(ItemsOf(&listA), left);
    QCOMPARE(ItemsOf(&listB), b);
}

void TestListRoutines::removingTheSelectedItemLeavesNoSelection()
{
    QListWidget a;
    QListWidget b;
    a.setSelectionMode(QAbstractItemView::SingleSelection);
    a.addItems({"ID", "NAME", "CITY"});
    b.addItems({"ID"});
    a.setCurrentRow(0);
    QCOMPARE(SelectedRow(&a), 0);
    RemoveListedItems(&a, &b);
    QCOMPARE(ItemsOf(&a), (QStringList{"NAME", "CITY"}));
    QCOMPARE(SelectedRow(&a), -1);
    QVERIFY(a.selectedItems().isEmpty());
}

void TestListRoutines::removingAnotherItemKeepsTheSelection()
{
    QListWidget a;
    QListWidget b;
    a.setSelectionMode(QAbstractItemView::SingleSelection);
    a.addItems({"ID", "NAME", "CITY"});
    b.addItems({"ID"});
    a.setCurrentRow(2);
    RemoveListedItems(&a, &b);
    QCOMPARE(SelectedText(&a), QString("CITY"));
}

void TestListRoutines::distinctValues_data()
{
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QList<int>>("distinct");
    QTest::newRow("adjacent repeat") << QList<int>{1, 3, 3, 5} << QList<int>{1, 3, 5};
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
