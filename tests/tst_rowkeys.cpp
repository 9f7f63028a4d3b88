#include <QTest>

#include "engine/rowkeys.h"

namespace {

size_t sameHashForAll(QByteArrayView)
{
    return 42;
}

RowKeys keysOf(const QList<QVariantList>& rows)
{
    RowKeys keys;
    for (const QVariantList& row : rows)
        keys.appendKey(row);
    return keys;
}

RowKeys lettersAsKeys(const QString& letters)
{
    QList<QVariantList> rows;
    for (const QString& letter : letters.split(u' ', Qt::SkipEmptyParts))
        rows.append({letter});
    return keysOf(rows);
}

} // namespace

class TestRowKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void findsLaterRowsOfEachGroup_data();
    void findsLaterRowsOfEachGroup();
    void comparesValueByValue_data();
    void comparesValueByValue();
    void keysThatHashAlikeStayApart();
    void rawBytesStayApart();
    void manyAndLongKeys();
};

void TestRowKeys::findsLaterRowsOfEachGroup_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("A B A C B A gives 6 5 3") << "A B A C B A" << QList<int>{6, 5, 3};
    QTest::newRow("A A A gives 3 2") << "A A A" << QList<int>{3, 2};
    QTest::newRow("no repeats") << "A B C" << QList<int>{};
    QTest::newRow("empty list") << "" << QList<int>{};
    QTest::newRow("one row") << "A" << QList<int>{};
    QTest::newRow("groups interleaved") << "B A B B C A C" << QList<int>{7, 6, 4, 3};
}

void TestRowKeys::findsLaterRowsOfEachGroup()
{
    QFETCH(QString, keys);
    QFETCH(QList<int>, expected);
    const RowKeys list = lettersAsKeys(keys);
    QCOMPARE(FindDuplicateRows(list), expected);
    // Every key in one bucket: the answer may not depend on the hash.
    QCOMPARE(FindDuplicateRows(list, {}, sameHashForAll), expected);
}

void TestRowKeys::comparesValueByValue_data()
{
    QTest::addColumn<QVariantList>("first");
    QTest::addColumn<QVariantList>("second");
    QTest::addColumn<bool>("equal");
    const QVariant null;
    QTest::newRow("letter case differs") << QVariantList{"abc"} << QVariantList{"ABC"} << false;
    QTest::newRow("trailing blank differs") << QVariantList{"a"} << QVariantList{"a "} << false;
    QTest::newRow("leading blank differs") << QVariantList{" a"} << QVariantList{"a"} << false;
    QTest::newRow("no normalisation") << QVariantList{QString::fromUtf8("\u00e9")}
                                      << QVariantList{QString::fromUtf8("e\u0301")} << false;
    QTest::newRow("null equals empty text") << QVariantList{"x", null} << QVariantList{"x", ""} << true;
    QTest::newRow("all null equals all null") << QVariantList{null, null} << QVariantList{null, null} << true;
    QTest::newRow("separator inside values") << QVariantList{"a, b", "c"} << QVariantList{"a", "b, c"} << false;
    QTest::newRow("empty part moves") << QVariantList{"", "a"} << QVariantList{"a", ""} << false;
    QTest::newRow("same texts") << QVariantList{"Oslo", "Main St. 1 "} << QVariantList{"Oslo", "Main St. 1 "} << true;
    QTest::newRow("doubles that print alike at 15 digits") << QVariantList{0.1 + 0.2} << QVariantList{0.3} << false;
    QTest::newRow("equal doubles") << QVariantList{2.5} << QVariantList{2.5} << true;
    QTest::newRow("zero and negative zero") << QVariantList{0.0} << QVariantList{-0.0} << true;
    QTest::newRow("large integers one apart")
        << QVariantList{qlonglong(9007199254740993)} << QVariantList{qlonglong(9007199254740992)} << false;
    QTest::newRow("integer and its text") << QVariantList{qlonglong(7)} << QVariantList{"7"} << true;
    QTest::newRow("bytes differ") << QVariantList{QByteArray("ab")} << QVariantList{QByteArray("ac")} << false;
    QTest::newRow("bytes holding the separator")
        << QVariantList{QByteArray("\xff", 1), ""} << QVariantList{"", QByteArray("\xff", 1)} << false;
    QTest::newRow("equal dates") << QVariantList{QDate(2013, 11, 7)} << QVariantList{QDate(2013, 11, 7)} << true;
    QTest::newRow("times a millisecond apart")
        << QVariantList{QDateTime(QDate(2013, 11, 7), QTime(1, 2, 3, 4))}
        << QVariantList{QDateTime(QDate(2013, 11, 7), QTime(1, 2, 3, 5))} << false;
}

void TestRowKeys::comparesValueByValue()
{
    QFETCH(QVariantList, first);
    QFETCH(QVariantList, second);
    QFETCH(bool, equal);
    const RowKeys keys = keysOf({first, second});
    QCOMPARE(FindDuplicateRows(keys), equal ? QList<int>{2} : QList<int>{});
    QCOMPARE(FindDuplicateRows(keys, {}, sameHashForAll), equal ? QList<int>{2} : QList<int>{});
}

void TestRowKeys::keysThatHashAlikeStayApart()
{
    const RowKeys keys = lettersAsKeys("x y x z y w");
    QCOMPARE(FindDuplicateRows(keys, {}, [](QByteArrayView key) -> size_t { return key.size(); }), (QList<int>{5, 3}));
}

void TestRowKeys::rawBytesStayApart()
{
    // Bytes as a database hands them over may hold the separator and escape bytes themselves.
    const QList<QByteArrayList> rows = {{"\xff", ""},     {"", "\xff"}, {"\xfe\x01", ""},
                                        {"\xfe", "\x01"}, {"\xff", ""}, {"\xfe\x01", ""}};
    RowKeys keys;
    for (const QByteArrayList& row : rows) {
        keys.beginKey();
        for (const QByteArray& part : row)
            keys.appendBytes(part);
        keys.endKey();
    }
    QCOMPARE(FindDuplicateRows(keys), (QList<int>{6, 5}));
}

void TestRowKeys::manyAndLongKeys()
{
    // Keys longer than the arena's blocks among many short ones; the expected list comes from a set.
    RowKeys keys;
    const QString longText(1200000, u'q');
    QStringList described;
    for (int i = 0; i < 20000; ++i) {
        if (i % 5000 == 1) {
            keys.appendKey({longText, i < 5000 ? 0 : 1});
            described << QStringLiteral("long %1").arg(i < 5000 ? 0 : 1);
        } else {
            keys.appendKey({QString::number(i % 7000), QVariant()});
            described << QStringLiteral("short %1").arg(i % 7000);
        }
    }
    QSet<QString> seen;
    QList<int> expected;
    for (int i = 0; i < described.size(); ++i) {
        if (seen.contains(described[i]))
            expected.prepend(i + 1);
        seen.insert(described[i]);
    }
    int yields = 0;
    QCOMPARE(FindDuplicateRows(keys, [&] { ++yields; }), expected);
    QVERIFY(yields > 0);
    QCOMPARE(keys.key(1).size(), longText.size() + 3);
}

QTEST_GUILESS_MAIN(TestRowKeys)
#include "tst_rowkeys.moc"
