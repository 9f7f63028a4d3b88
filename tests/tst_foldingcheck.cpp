#include <QTest>

#include "db/sqldialect.h"
#include "engine/foldingcheck.h"
#include "engine/rowkeys.h"

namespace {

// What a database would answer whose expression folds each code point as fold says, and trims as the rule
// says (or keeps the blanks where keepBlanks).
QStringList answersOf(const FoldingCheck& check, const KeyRule& rule, const std::function<QString(char32_t)>& fold,
                      bool keepBlanks = false)
{
    QStringList answers;
    for (const QString& sample : check.samples()) {
        QString answer;
        for (const uint code : sample.toUcs4()) {
            const char32_t c = code;
            answer += c == U'|' || QChar::isSpace(c) ? QString::fromUcs4(&c, 1) : fold(c);
        }
        answers << (rule.trim && !keepBlanks ? answer.trimmed() : answer);
    }
    return answers;
}

QString clientFolding(char32_t c)
{
    return QString::fromUcs4(&c, 1).toCaseFolded();
}

} // namespace

class TestFoldingCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void samplesHoldEveryCasedCodePointOnce();
    void answersDecideTheExceptions_data();
    void answersDecideTheExceptions();
};

// Every code point that folding, lower or upper case changes, also those whose case is more than one code
// point, once each, in samples that any engine's string literal holds.
void TestFoldingCheck::samplesHoldEveryCasedCodePointOnce()
{
    const QList<char32_t>& cased = FoldingCheck::casedCodePoints();
    for (const char32_t c : {U'A', U'a', U'ß', U'İ', U'ς', U'ſ', U'Ꭰ', U'ꭰ', U'\U00010400'})
        QVERIFY2(cased.contains(c), qPrintable(QString::number(c, 16)));
    for (const char32_t c : {U'1', U'|', U'~', U' ', U'\u4e00'})
        QVERIFY2(!cased.contains(c), qPrintable(QString::number(c, 16)));

    const FoldingCheck check({true, true, false});
    QList<char32_t> sampled;
    for (const QString& sample : check.samples()) {
        QVERIFY(sample.toUtf8().size() <= 3100);
        QVERIFY(sample.startsWith(QStringLiteral(" \t\n\v\f\r|")) && sample.endsWith(QStringLiteral("|\r\f\v\n\t ")));
        const QStringList pieces = sample.split(u'|');
        for (qsizetype i = 1; i + 1 < pieces.size(); ++i) {
            QCOMPARE(pieces[i].toUcs4().size(), 1);
            sampled << char32_t(pieces[i].toUcs4().constFirst());
        }
    }
    QCOMPARE(sampled, cased);
    // Blanks alone where the rule only trims.
    QCOMPARE(FoldingCheck({false, true, false}).samples(), QStringList{" \t\n\v\f\r|A|z|\r\f\v\n\t "});
}

void TestFoldingCheck::answersDecideTheExceptions_data()
{
    QTest::addColumn<bool>("trim");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("mapped");
    // What the database's expression does: folds as the client, lowers İ as ICU's root collation does,
    // lowers I and İ as Turkish does, lowers ASCII letters only, keeps the blanks it should trim, or loses a
    // separator.
    QTest::newRow("the client's own folding: nothing to map") << true << 0 << true << "";
    QTest::newRow("İ lowered to i and a dot above: İ mapped") << true << 1 << true << "İ";
    QTest::newRow("Turkish lower case: I and İ mapped") << false << 2 << true << "Iİ";
    QTest::newRow("ASCII letters only: too many to map") << false << 3 << false << "";
    QTest::newRow("blanks kept where they are trimmed") << true << 4 << false << "";
    QTest::newRow("an answer in other pieces") << false << 5 << false << "";
}

void TestFoldingCheck::answersDecideTheExceptions()
{
    QFETCH(bool, trim);
    QFETCH(int, answer);
    QFETCH(bool, usable);
    QFETCH(QString, mapped);
    const KeyRule rule{true, trim, false};
    FoldingCheck check(rule);
    const std::function<QString(char32_t)> ways[] = {
        clientFolding,
        [](char32_t c) { return c == U'İ' ? QStringLiteral("i\u0307") : clientFolding(c); },
        [](char32_t c) { return c == U'I'   ? QStringLiteral("ı")
                                : c == U'İ' ? QStringLiteral("i")
                                            : clientFolding(c); },
        [](char32_t c) { return c < 0x80 ? clientFolding(c) : QString::fromUcs4(&c, 1); },
        clientFolding,
        clientFolding,
    };
    QStringList answers = answersOf(check, rule, ways[answer], answer == 4);
    if (answer == 5)
        answers.last().remove(answers.last().indexOf(u'|'), 1);
    QCOMPARE(check.judge(answers), usable);
    QCOMPARE(check.why().isEmpty(), usable);
    QString codePoints;
    for (const auto& [codePoint, folding] : check.exceptions()) {
        codePoints += QString::fromUcs4(&codePoint, 1);
        // Mapped to the client's own folding of it.
        QCOMPARE(folding, clientFolding(codePoint));
    }
    QCOMPARE(codePoints, mapped);
    // A database that gives fewer answers than it was asked is never relied on.
    QVERIFY(!check.judge(answers.mid(1)));
}

QTEST_GUILESS_MAIN(TestFoldingCheck)
#include "tst_foldingcheck.moc"
