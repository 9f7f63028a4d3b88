/*
 * Checks that RowKeys builds one comparable key per row and that FindDuplicateRows reports every
 * row after the first of each group of equal keys, as 1-based row numbers in descending order.
 * Rows go in whole as QVariant lists through appendKey, or part by part between beginKey and
 * endKey through appendBytes or appendStored. shareParts switches all or some columns to shared
 * parts, and each test that uses it expects the same groups as plain keys. Most checks run twice,
 * once with the default hash and once with a hash that sends every key to one bucket, so equality
 * must come from comparing keys, not hashes.
 */
#include <limits>

#include <QTest>

#include "engine/rowkeys.h"

namespace {

// Returns one constant for every key, so all keys collide and FindDuplicateRows has to tell them
// apart by their contents alone.
size_t sameHashForAll(QByteArrayView)
{
    return 42;
}

// Appends one key per row in list order, so key(i) belongs to row i + 1 of the duplicate report.
// shareParts is called before any row is appended, so every row is built in the same mode.
RowKeys keysOf(const QList<QVariantList>& rows, bool shared = false)
{
    RowKeys keys;
    if (shared)
        keys.shareParts();
    for (const QVariantList& row : rows)
        keys.appendKey(row);
    return keys;
}

// Splits on blanks into one-column rows: "A B A" gives {A}, {B}, {A}. SkipEmptyParts makes the
// empty string give no rows at all.
RowKeys lettersAsKeys(const QString& letters)
{
    QList<QVariantList> rows;
    for (const QString& letter : letters.split(u' ', Qt::SkipEmptyParts))
        rows.append({letter});
    return keysOf(rows);
}

} // namespace

// Lets StoredValue serve as a QTest data column in canonicalNumbers_data and be read back with
// QFETCH.
Q_DECLARE_METATYPE(StoredValue)

class TestRowKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void findsLaterRowsOfEachGroup_data();
    void findsLaterRowsOfEachGroup();
    void comparesValueByValue_data();
    void comparesValueByValue();
    void canonicalNumbers_data();
    void canonicalNumbers();
    void columnFamilyDecidesHowAValueCompares_data();
    void columnFamilyDecidesHowAValueCompares();
    void keysThatHashAlikeStayApart();
    void rawBytesStayApart();
    void manyAndLongKeys();
    void sharedPartsGiveTheSameGroups();
};

void TestRowKeys::findsLaterRowsOfEachGroup_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<int>>("expected");
    // Rows 1 to 6 are A B A C B A. A recurs at 3 and 6, B at 5, and C never recurs, so the later
    // rows in descending order are 6 5 3.
    QTest::newRow("A B A C B A gives 6 5 3") << "A B A C B A" << QList<int>{6, 5, 3};
    QTest::newRow("A A A gives 3 2") << "A A A" << QList<int>{3, 2};
    QTest::newRow("no repeats") << "A B C" << QList<int>{};
    // No rows and a single row both yield an empty list, not an error.
    QTest::newRow("empty list") << "" << QList<int>{};
    QTest::newRow("one row") << "A" << QList<int>{};
    // B sits at 1, 3 and 4, A at 2 and 6, C at 5 and 7. Dropping each group's first row leaves 3,
    // 4, 6, 7, reported as 7 6 4 3.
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
    // A default QVariant. The rows below expect it to key like an empty text but unlike an empty
    // blob.
    const QVariant null;
    QTest::newRow("letter case differs") << QVariantList{"abc"} << QVariantList{"ABC"} << false;
    QTest::newRow("trailing blank differs") << QVariantList{"a"} << QVariantList{"a "} << false;
    QTest::newRow("leading blank differs") << QVariantList{" a"} << QVariantList{"a"} << false;
    // A precomposed accented letter and the same letter built from a base and a combining mark
    // must stay different, because values are not normalised.
    QTest::newRow("no normalisation") << QVariantList{QString::fromUtf8("\u00e9")}
                                      << QVariantList{QString::fromUtf8("e\u0301")} << false;
    QTest::newRow("null equals empty text") << QVariantList{"x", null} << QVariantList{"x", ""} << true;
    QTest::newRow("all null equals all null") << QVariantList{null, null} << QVariantList{null, null} << true;
    // Joined with ", " both rows would read "a, b, c", so keys have to keep the boundaries between
    // parts for these to differ.
    QTest::newRow("separator inside values") << QVariantList{"a, b", "c"} << QVariantList{"a", "b, c"} << false;
    // The same parts in swapped order must differ, so an empty part still holds its place in the
    // key.
    QTest::newRow("empty part moves") << QVariantList{"", "a"} << QVariantList{"a", ""} << false;
    QTest::newRow("same texts") << QVariantList{"Oslo", "Main St. 1 "} << QVariantList{"Oslo", "Main St. 1 "} << true;
    // In doubles 0.1 + 0.2 is 0.30000000000000004, which rounds to 0.3 at 15 digits. Keys must
    // therefore carry the exact value.
    QTest::newRow("doubles that print alike at 15 digits") << QVariantList{0.1 + 0.2} << QVariantList{0.3} << false;
    QTest::newRow("equal doubles") << QVariantList{2.5} << QVariantList{2.5} << true;
    QTest::newRow("zero and negative zero") << QVariantList{0.0} << QVariantList{-0.0} << true;
    // These are 2^53 + 1 and 2^53. A double cannot hold the first exactly, so any detour through
    // double would merge them.
    QTest::newRow("large integers one apart")
        << QVariantList{qlonglong(9007199254740993)} << QVariantList{qlonglong(9007199254740992)} << false;
    // A number equals a text that is exactly its canonical form. Row 109 shows that "1.0" is not
    // that form for the integer 1.
    QTest::newRow("integer and its text") << QVariantList{qlonglong(7)} << QVariantList{"7"} << true;
    QTest::newRow("bytes differ") << QVariantList{QByteArray("ab")} << QVariantList{QByteArray("ac")} << false;
    QTest::newRow("bytes holding the separator")
        << QVariantList{QByteArray("\xff", 1), ""} << QVariantList{"", QByteArray("\xff", 1)} << false;
    QTest::newRow("equal dates") << QVariantList{QDate(2013, 11, 7)} << QVariantList{QDate(2013, 11, 7)} << true;
    QTest::newRow("an integer and a real of the same value") << QVariantList{qlonglong(1)} << QVariantList{1.0} << true;
    // Both sides have the canonical digits 10000000000000000, so a real and an integer compare
    // equal even beyond 2^53.
    QTest::newRow("a real and an integer beyond a double's exact range")
        << QVariantList{1e16} << QVariantList{qlonglong(10000000000000000)} << true;
    QTest::newRow("an integer and negative zero") << QVariantList{qlonglong(0)} << QVariantList{-0.0} << true;
    QTest::newRow("a real and its one text form") << QVariantList{0.1} << QVariantList{"0.1"} << true;
    // Small reals compare by plain digits, never by an exponent form such as 1e-07.
    QTest::newRow("a tiny real and its plain digits") << QVariantList{1e-7} << QVariantList{"0.0000001"} << true;
    QTest::newRow("a number and another text of it") << QVariantList{qlonglong(1)} << QVariantList{"1.0"} << false;
    QTest::newRow("a blob and a text with the same bytes")
        << QVariantList{QByteArray("a")} << QVariantList{"a"} << false;
    // An empty blob stays apart from null, although null equals an empty text.
    QTest::newRow("an empty blob and null") << QVariantList{QByteArray("")} << QVariantList{null} << false;
    // Date-times compare down to the millisecond.
    QTest::newRow("times a millisecond apart")
        << QVariantList{QDateTime(QDate(2013, 11, 7), QTime(1, 2, 3, 4))}
        << QVariantList{QDateTime(QDate(2013, 11, 7), QTime(1, 2, 3, 5))} << false;
}

void TestRowKeys::comparesValueByValue()
{
    QFETCH(QVariantList, first);
    QFETCH(QVariantList, second);
    QFETCH(bool, equal);
    // Each pair runs with plain and with shared parts, and with both hashes. An equal pair yields
    // {2}, since row 2 is the later row of its group.
    for (const bool shared : {false, true}) {
        const RowKeys keys = keysOf({first, second}, shared);
        QCOMPARE(FindDuplicateRows(keys), equal ? QList<int>{2} : QList<int>{});
        QCOMPARE(FindDuplicateRows(keys, {}, sameHashForAll), equal ? QList<int>{2} : QList<int>{});
    }
}

void TestRowKeys::canonicalNumbers_data()
{
    QTest::addColumn<StoredValue>("value");
    QTest::addColumn<QByteArray>("canonical");
    // Builds a Decimal-kind value that holds the given text, the way numeric text can come from a
    // driver.
    const auto decimal = [](const char* text) { return StoredValue::ofOwnBytes(StoredValue::Kind::Decimal, text); };
    const auto real = [](double value) { return StoredValueOf(value); };
    // Trailing fractional zeros and a point with nothing after it are dropped, so "1.00" gives "1"
    // and "0012.3400" gives "12.34".
    QTest::newRow("numeric 1.00") << decimal("1.00") << QByteArray("1");
    QTest::newRow("numeric -0.000") << decimal("-0.000") << QByteArray("0");
    QTest::newRow("leading and trailing zeros") << decimal("0012.3400") << QByteArray("12.34");
    QTest::newRow("no digit before the point") << decimal("-.5") << QByteArray("-0.5");
    // An exponent is spelled out in plain digits: 1E+20 becomes a 1 followed by 20 zeros.
    QTest::newRow("an exponent") << decimal("1E+20") << QByteArray("100000000000000000000");
    QTest::newRow("a negative exponent") << decimal("1.5e-7") << QByteArray("0.00000015");
    QTest::newRow("numeric NaN") << decimal("NaN") << QByteArray("NaN");
    // Text that does not parse as a number gives a null QByteArray, not "0".
    QTest::newRow("no number at all") << decimal("1.2.3") << QByteArray();
    QTest::newRow("integral real beyond 2^53") << real(1e16) << QByteArray("10000000000000000");
    // An integral real is written with every digit of its exact integer value, 1152921504606846976
    // for 2^60.
    QTest::newRow("real 2^60, every digit") << real(1152921504606846976.0) << QByteArray("1152921504606846976");
    QTest::newRow("negative zero") << real(-0.0) << QByteArray("0");
    // A non-integral real gets the shortest digits that read back to the same double.
    QTest::newRow("shortest digits") << real(0.1 + 0.2) << QByteArray("0.30000000000000004");
    QTest::newRow("small real without exponent") << real(-1e-7) << QByteArray("-0.0000001");
    QTest::newRow("negative infinity") << real(-std::numeric_limits<double>::infinity()) << QByteArray("-Infinity");
}

void TestRowKeys::canonicalNumbers()
{
    QFETCH(StoredValue, value);
    QFETCH(QByteArray, canonical);
    QCOMPARE(CanonicalNumber(value), canonical);
}

// The kind a driver gives is not what decides: the column's family is (a text of a number column is a number,
// a text form of another type is never folded or trimmed, a text type's value is).
void TestRowKeys::columnFamilyDecidesHowAValueCompares_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("firstKind");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<int>("secondKind");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("equal");
    // Kinds and families travel through the QTest columns as ints and are cast back to their enums
    // in the test.
    const int text = int(StoredValue::Kind::Text);
    const int other = int(StoredValue::Kind::Other);
    const int decimal = int(StoredValue::Kind::Decimal);
    const int blob = int(StoredValue::Kind::Blob);
    const int number = int(ValueFamily::Number);
    // In a number column the text "1.0" and the decimal "1.00" reduce to the same number, so the
    // keys match.
    QTest::newRow("a number column's texts by value")
        << number << text << QByteArray("1.0") << decimal << QByteArray("1.00") << true;
    QTest::newRow("a number column's text forms by value")
        << number << other << QByteArray("-0") << text << QByteArray("0") << true;
    // In a text column the other-kind " ABC" and the text "abc" match, because a text column's
    // values are folded and trimmed whatever kind the driver gave.
    QTest::newRow("a text column's text form folded and trimmed")
        << int(ValueFamily::Text) << other << QByteArray(" ABC") << text << QByteArray("abc") << true;
    QTest::newRow("another type's text never folded")
        << int(ValueFamily::Other) << text << QByteArray("Happy") << text << QByteArray("happy") << false;
    QTest::newRow("another type's text never trimmed")
        << int(ValueFamily::Other) << text << QByteArray(" ok") << other << QByteArray("ok") << false;
    QTest::newRow("bytes stay bytes") << int(ValueFamily::Bytes) << blob << QByteArray("a") << text << QByteArray("a")
                                      << false;
    // Under Unknown the kinds stay as the driver gave them, so text "1.0" and decimal "1" differ.
    // A number column would make them equal.
    QTest::newRow("an unknown family keeps the driver's kinds")
        << int(ValueFamily::Unknown) << text << QByteArray("1.0") << decimal << QByteArray("1") << false;
}

void TestRowKeys::columnFamilyDecidesHowAValueCompares()
{
    QFETCH(int, family);
    QFETCH(int, firstKind);
    QFETCH(QByteArray, first);
    QFETCH(int, secondKind);
    QFETCH(QByteArray, second);
    QFETCH(bool, equal);
    RowKeys keys;
    // One rule is set before either key is begun, so only the family and the kinds vary between
    // the two rows.
    keys.setRule({true, true, false});
    for (const auto& [kind, bytes] : {std::pair{firstKind, first}, std::pair{secondKind, second}}) {
        StoredValue value = StoredValue::ofBytes(StoredValue::Kind(kind), bytes);
        // The column family is applied to each value before it is appended; that step is where the
        // family takes effect.
        TakeAsFamily(value, ValueFamily(family));
        keys.beginKey();
        keys.appendStored(value);
        keys.endKey();
    }
    // The two keys are compared directly with ==, so no hash is involved here.
    QCOMPARE(keys.key(0) == keys.key(1), equal);
}

void TestRowKeys::keysThatHashAlikeStayApart()
{
    const RowKeys keys = lettersAsKeys("x y x z y w");
    // The hash is the key length. All four letters have the same length, so every key shares one
    // bucket and only comparison separates them. x recurs at row 3 and y at row 5, giving 5 3.
    QCOMPARE(FindDuplicateRows(keys, {}, [](QByteArrayView key) -> size_t { return key.size(); }), (QList<int>{5, 3}));
}

void TestRowKeys::rawBytesStayApart()
{
    // Bytes as a database hands them over may hold the separator and escape bytes themselves, or what a
    // shared part's code looks like.
    const QList<QByteArrayList> rows = {{"\xff", ""},        {"", "\xff"},     {"\xfe\x01", ""},
                                        {"\xfe", "\x01"},    {"\xff", ""},     {"\xfe\x01", ""},
                                        {"longer part", ""}, {"\xfe\x10", ""}, {QByteArray("\xfe\x10\x00", 3), ""}};
    for (const bool shared : {false, true}) {
        RowKeys keys;
        if (shared)
            keys.shareParts();
        // These two keys come first, so the nine table rows become rows 3 to 11.
        for (const QByteArray& first : {QByteArray("longer part"), QByteArray("\xfe\x10\x01")}) {
            keys.beginKey();
            keys.appendBytes(first);
            keys.appendBytes("");
            keys.endKey();
        }
        for (const QByteArrayList& row : rows) {
            keys.beginKey();
            for (const QByteArray& part : row)
                keys.appendBytes(part);
            keys.endKey();
        }
        // Row 7 repeats row 3, row 8 repeats row 5, and row 9 repeats the first key. Every other
        // pair differs only in where the same bytes fall between parts, or by a trailing byte, and
        // must stay apart in both modes.
        QCOMPARE(FindDuplicateRows(keys), (QList<int>{9, 8, 7}));
    }
}

void TestRowKeys::manyAndLongKeys()
{
    // Keys longer than the arena's blocks among many short ones; the expected list comes from a set.
    RowKeys keys;
    const QString longText(1200000, u'q');
    QStringList described;
    for (int i = 0; i < 20000; ++i) {
        // i = 1, 5001, 10001 and 15001 get the long text. Only i = 1 pairs it with 0, so the last
        // two of the three long rows paired with 1 are duplicates.
        if (i % 5000 == 1) {
            keys.appendKey({longText, i < 5000 ? 0 : 1});
            described << QStringLiteral("long %1").arg(i < 5000 ? 0 : 1);
        } else {
            // Short keys repeat every 7000 rows, each with a null second column.
            keys.appendKey({QString::number(i % 7000), QVariant()});
            described << QStringLiteral("short %1").arg(i % 7000);
        }
    }
    QSet<QString> seen;
    QList<int> expected;
    // Builds the expected report independently: each occurrence after the first, 1-based,
    // prepended so the largest row number comes first.
    for (int i = 0; i < described.size(); ++i) {
        if (seen.contains(described[i]))
            expected.prepend(i + 1);
        seen.insert(described[i]);
    }
    int yields = 0;
    // The callback passed second is counted, and the test requires at least one call over these
    // 20000 rows.
    QCOMPARE(FindDuplicateRows(keys, [&] { ++yields; }), expected);
    QVERIFY(yields > 0);
    // key(1) is the row with i = 1. It must be exactly three bytes longer than the text's
    // 1,200,000 characters.
    QCOMPARE(keys.key(1).size(), longText.size() + 3);
}

void TestRowKeys::sharedPartsGiveTheSameGroups()
{
    // Far more long parts than a column's dictionary holds, repeated before and after it fills, beside a
    // column of few values, short parts and nulls: the groups are those of the plain keys.
    QList<QVariantList> rows;
    for (int i = 0; i < 12000; ++i) {
        // Every third row takes its number from (i * 7919) % 6000, which repeats across the run.
        // Other rows use i itself, so the two series can also collide.
        const int n = i % 3 == 0 ? (i * 7919) % 6000 : i;
        // The city is null on every 11th row. The third column is n % 4 on every fifth row and 2.5
        // otherwise, so it has few distinct values.
        rows.append({QStringLiteral("street %1").arg(n), i % 11 == 0 ? QVariant() : QVariant(QStringLiteral("Lund")),
                     i % 5 == 0 ? QVariant(n % 4) : QVariant(2.5)});
    }
    const QList<int> plain = FindDuplicateRows(keysOf(rows));
    // Keeps the comparisons from being vacuous: more than 1000 rows must be duplicates.
    QVERIFY(plain.size() > 1000);
    QCOMPARE(FindDuplicateRows(keysOf(rows, true)), plain);
    RowKeys some; // the city's parts shared, the street's and the number's not
    // Only two flags are given for three columns.
    some.shareParts({false, true});
    for (const QVariantList& row : rows)
        some.appendKey(row);
    QCOMPARE(FindDuplicateRows(some), plain);
}

QTEST_GUILESS_MAIN(TestRowKeys)
#include "tst_rowkeys.moc"
