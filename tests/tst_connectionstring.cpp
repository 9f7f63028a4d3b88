/*
 * Checks that BuildConnectionString writes an OraOLEDB provider string with Data Source, User Id
 * and Password parts, and that ParseConnectionString reads each value back unchanged. Plain values
 * are written as given. A value with a semicolon, a double quote or a blank at either end is
 * written in double quotes, with inner quotes doubled, and parsing removes that quoting again.
 * Keys are looked up in lowercase whatever case the text uses.
 */
#include <QTest>

#include "db/connectionstring.h"

class TestConnectionString : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buildsPlainValuesVerbatim_data();
    void buildsPlainValuesVerbatim();
    void quotesValuesThatWouldLeak_data();
    void quotesValuesThatWouldLeak();
    void parsesKeysCaseInsensitively();
};

void TestConnectionString::buildsPlainValuesVerbatim_data()
{
    QTest::addColumn<QString>("sid");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    // With every value empty the output is still all four key=value parts, each ending in a
    // semicolon.
    QTest::newRow("all empty: the four fixed parts alone")
        << ""
        << ""
        << ""
        << "Provider=OraOLEDB.Oracle;Data Source=;User Id=;Password=;";
    QTest::newRow("plain values") << "ZEMA"
                                  << "scott"
                                  << "tiger"
                                  << "Provider=OraOLEDB.Oracle;Data Source=ZEMA;User Id=scott;Password=tiger;";
    // An equals sign inside a value and a blank between words need no quoting: "Password=p=w"
    // parses back to p=w, so the value is everything after the first '=' of its part.
    QTest::newRow("equals sign and inner blank stay plain")
        << "db.example:1521/orcl"
        << "a b"
        << "p=w"
        << "Provider=OraOLEDB.Oracle;Data Source=db.example:1521/orcl;User Id=a b;Password=p=w;";
}

void TestConnectionString::buildsPlainValuesVerbatim()
{
    QFETCH(QString, sid);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    // Each row checks the round trip: the built text must equal the expected one, and parsing it
    // must give back the three inputs under lowercase keys.
    QCOMPARE(BuildConnectionString({sid, user, password}), expected);
    const auto parsed = ParseConnectionString(expected);
    QCOMPARE(parsed.value("data source"), sid);
    QCOMPARE(parsed.value("user id"), user);
    QCOMPARE(parsed.value("password"), password);
}

void TestConnectionString::quotesValuesThatWouldLeak_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("written");
    // Unquoted, this password would end its part at the semicolon and add a second User Id part;
    // quoted, it stays one value.
    QTest::newRow("semicolon") << "ab;User Id=sys"
                               << "\"ab;User Id=sys\"";
    // Inner double quotes are doubled inside the enclosing pair, so say "hi" is written as "say
    // ""hi""".
    QTest::newRow("double quote") << "say \"hi\""
                                  << "\"say \"\"hi\"\"\"";
    QTest::newRow("leading blank") << " secret"
                                   << "\" secret\"";
    QTest::newRow("trailing blank") << "secret "
                                    << "\"secret \"";
    // A lone quote becomes four: the two enclosing quotes around the doubled one.
    QTest::newRow("only a quote") << "\""
                                  << "\"\"\"\"";
}

void TestConnectionString::quotesValuesThatWouldLeak()
{
    QFETCH(QString, password);
    QFETCH(QString, written);
    const QString built = BuildConnectionString({"ZEMA", "scott", password});
    QCOMPARE(built, "Provider=OraOLEDB.Oracle;Data Source=ZEMA;User Id=scott;Password=" + written + ";");
    const auto parsed = ParseConnectionString(built);
    QCOMPARE(parsed.value("password"), password);
    QCOMPARE(parsed.value("user id"), QString("scott"));
    QCOMPARE(parsed.value("data source"), QString("ZEMA"));
}

void TestConnectionString::parsesKeysCaseInsensitively()
{
    // Upper-case keys, blanks around keys and values, a missing final semicolon and a quoted
    // semicolon are all accepted here.
    const auto parsed = ParseConnectionString(" DATA SOURCE = sqlite:/tmp/x.db ;user id=u;PASSWORD=\"a;b\"");
    QCOMPARE(parsed.value("data source"), QString("sqlite:/tmp/x.db"));
    QCOMPARE(parsed.value("user id"), QString("u"));
    QCOMPARE(parsed.value("password"), QString("a;b"));
}

QTEST_GUILESS_MAIN(TestConnectionString)
#include "tst_connectionstring.moc"
