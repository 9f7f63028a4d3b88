/*
 * Tests an error trap that runs numbered steps and catches what a step throws (here both DbError
 * and std::runtime_error). It passes the message, its location tag and the step's number to a
 * report callback, then carries on with the next step. A failed dependent step instead stops every
 * later step, condition and loop. Each test builds its trap through makeTrap, whose callback
 * appends to m_reports; init empties that list before each test, so report indexes start at zero.
 * The last two tests check the text a report is composed into and the location tag format.
 */
#include <QTest>

#include "core/errortrap.h"
#include "db/dberror.h"

namespace {

struct Report
{
    QString description;
    QString tag;
    int line;
};

// The tag ends in a space because the composed report appends "at line N" straight after it, as
// reportText_data spells out; it is what LocationTag("Form1", "PushButton3_Click") gives.
const QString kTag = QStringLiteral("in Verallix11/7/2013.Form1.PushButton3_Click ");

// Throws a DbError carrying why, so a test can check that a report's description is the
// exception's own text.
void fail(const QString& why)
{
    throw DbError(why);
}

} // namespace

class TestErrorTrap : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_reports.clear(); }
    void failedStepIsReportedAndTheNextStepRuns();
    void failedConditionRunsTheBody();
    void failedLoopTestIsReportedOnceAndEndsTheLoop();
    void failureInACalledRoutineCountsAsTheCallingStep();
    void dependentFailureStopsTheRest();
    void reportText_data();
    void reportText();
    void locationTags_data();
    void locationTags();

private:
    ErrorTrap makeTrap()
    {
        // Records every report the trap makes, in order; the lambda captures this, so the trap
        // must not outlive the test object.
        return ErrorTrap(kTag, [this](const QString& d, const QString& t, int l) { m_reports.append({d, t, l}); });
    }
    QList<Report> m_reports;
};

void TestErrorTrap::failedStepIsReportedAndTheNextStepRuns()
{
    ErrorTrap trap = makeTrap();
    QStringList done;
    trap.step(100, [&] { done << "100"; });
    trap.step(102, [&] {
        done << "102 started";
        fail("ORA-12154: TNS:could not resolve the connect identifier specified");
        done << "102 finished";
    });
    trap.step(104, [&] { throw std::runtime_error("second failure"); });
    trap.step(106, [&] { done << "106"; });
    trap.step(108, [&] { fail("last step fails"); }); // the handler then simply ends
    // "102 finished" is missing because the throw leaves step 102's body at once; steps 104 and
    // 106 still run after it.
    QCOMPARE(done, (QStringList{"100", "102 started", "106"}));
    QCOMPARE(m_reports.size(), 3);
    QCOMPARE(m_reports[0].line, 102);
    QCOMPARE(m_reports[0].tag, kTag);
    QCOMPARE(m_reports[0].description, QString("ORA-12154: TNS:could not resolve the connect identifier specified"));
    QCOMPARE(m_reports[1].line, 104);
    QCOMPARE(m_reports[1].description, QString("second failure"));
    QCOMPARE(m_reports[2].line, 108);
    // failures() counts the three reported steps 102, 104 and 108, and stopped() stays false
    // because none of them was a dependent step.
    QCOMPARE(trap.failures(), 3);
    QVERIFY(!trap.stopped());
}

void TestErrorTrap::failedConditionRunsTheBody()
{
    ErrorTrap trap = makeTrap();
    QStringList done;
    // A condition that throws is reported and counts as true, so its body runs; a condition that
    // returns false normally still skips the body.
    if (trap.test(100, [&]() -> bool {
            fail("cannot create the component");
            return false;
        }))
        done << "body";
    if (trap.test(102, [] { return false; }))
        done << "not run";
    if (trap.test(104, [] { return true; }))
        done << "held";
    QCOMPARE(done, (QStringList{"body", "held"}));
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports[0].line, 100);
}

void TestErrorTrap::failedLoopTestIsReportedOnceAndEndsTheLoop()
{
    ErrorTrap trap = makeTrap();
    int rows = 0;
    // The condition throws on its third evaluation, after step 132 has raised rows to 2. The
    // failure is reported once at 128 and ends the loop, while step 136 after it still runs,
    // giving 2 + 100 = 102.
    trap.loopWhile(
        128,
        [&]() -> bool {
            if (rows == 2)
                fail("end-of-rows test failed");
            return true;
        },
        [&] { trap.step(132, [&] { ++rows; }); });
    trap.step(136, [&] { rows += 100; });
    QCOMPARE(rows, 102);
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports[0].line, 128);

    int passes = 0;
    trap.loopWhile(
        140, [&] { return passes < 3; }, [&] { ++passes; });
    QCOMPARE(passes, 3);
}

void TestErrorTrap::failureInACalledRoutineCountsAsTheCallingStep()
{
    ErrorTrap trap = makeTrap();
    // The throw at depth 0 unwinds through the calls for 3, 2 and 1 into step 146, which reports
    // it under its own number; step 148 runs after it.
    const auto routine = [](int depth) {
        // A routine several calls deep, with no trap of its own.
        std::function<void(int)> inner = [&](int d) {
            if (d == 0)
                fail("deep failure");
            inner(d - 1);
        };
        inner(depth);
    };
    bool after = false;
    trap.step(146, [&] { routine(3); });
    trap.step(148, [&] { after = true; });
    QVERIFY(after);
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports[0].line, 146);
    QCOMPARE(m_reports[0].description, QString("deep failure"));
}

void TestErrorTrap::dependentFailureStopsTheRest()
{
    ErrorTrap trap = makeTrap();
    QStringList done;
    // dependentStep returns whether its body finished. After the failure at 154, step and test
    // return false without running their bodies, and loopWhile does not even evaluate its
    // condition, so done keeps only "152" and 154 is the one report.
    QVERIFY(trap.dependentStep(152, [&] { done << "152"; }));
    QVERIFY(!trap.dependentStep(154, [&] { fail("name is already used by an existing object"); }));
    QVERIFY(trap.stopped());
    QVERIFY(!trap.step(156, [&] { done << "156"; }));
    QVERIFY(!trap.test(158, [&] {
        done << "158";
        return true;
    }));
    trap.loopWhile(
        160,
        [&] {
            done << "160";
            return false;
        },
        [] {});
    QCOMPARE(done, QStringList{"152"});
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports[0].line, 154);
}

// A report is the description, CRLF, the tag, "at line N", two bare CRs and then the fixed support
// sentence. Line breaks inside the description are kept as they are, and an empty description
// still leaves the leading CRLF.
void TestErrorTrap::reportText_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected");
    const QString tail = "Please email screenshot of this message to " + kSupportAddress;
    QTest::newRow("one line") << "ORA-00942: table or view does not exist" << 104
                              << "ORA-00942: table or view does not exist\r\n" + kTag + "at line 104\r\r" + tail;
    QTest::newRow("description with line breaks")
        << "first\r\nsecond" << 172 << "first\r\nsecond\r\n" + kTag + "at line 172\r\r" + tail;
    QTest::newRow("empty description keeps the break") << "" << 100 << "\r\n" + kTag + "at line 100\r\r" + tail;
}

void TestErrorTrap::reportText()
{
    QFETCH(QString, description);
    QFETCH(int, line);
    QFETCH(QString, expected);
    QCOMPARE(ComposeErrorReport(description, kTag, line), expected);
}

// LocationTag joins the fixed prefix, the page and the handler with dots and ends with a space.
void TestErrorTrap::locationTags_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("tag");
    QTest::newRow("connection page Next") << "Form1"
                                          << "PushButton3_Click"
                                          << "in Verallix11/7/2013.Form1.PushButton3_Click ";
    QTest::newRow("new-table page Finish") << "Form4"
                                           << "PushButton4_Click"
                                           << "in Verallix11/7/2013.Form4.PushButton4_Click ";
}

void TestErrorTrap::locationTags()
{
    QFETCH(QString, page);
    QFETCH(QString, handler);
    QFETCH(QString, tag);
    QCOMPARE(LocationTag(page, handler), tag);
}

QTEST_GUILESS_MAIN(TestErrorTrap)
#include "tst_errortrap.moc"
