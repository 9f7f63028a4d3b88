#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "core/errortrap.h"
#include "engine/backgroundrun.h"
#include "testsupport.h"

// The run on a thread of its own, seen from the thread that started it.
class TestBackgroundRun : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void lockOfAnotherProgramIsShownAndCancelEndsTheWait();
    void reportsComeOnTheStartingThreadOneAtATime();

private:
    QTemporaryDir m_dir;
    QString m_db;
    int m_count = 0;
};

void TestBackgroundRun::init()
{
    m_db = m_dir.filePath(QStringLiteral("run%1.db").arg(++m_count));
    MakeSqliteFile(m_db, {"CREATE TABLE src (k TEXT)", "INSERT INTO src VALUES ('a'), ('b'), ('a')"});
}

void TestBackgroundRun::lockOfAnotherProgramIsShownAndCancelEndsTheWait()
{
    QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder");
    holder.setDatabaseName(m_db);
    QVERIFY(holder.open());
    QSqlQuery hold(holder);
    QVERIFY(hold.exec("BEGIN IMMEDIATE"));

    const DedupResult result =
        CancelWhileWaitingForALock({{SqliteSid(m_db), {}, {}}, "src", {"k"}, "n", false}, 200, 5000);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!result.tableMade);

    QVERIFY(hold.exec("ROLLBACK"));
    hold = QSqlQuery();
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase("holder");
    QCOMPARE(QuerySqliteFile(m_db, "SELECT name FROM sqlite_master"), QStringList{"src"});
}

void TestBackgroundRun::reportsComeOnTheStartingThreadOneAtATime()
{
    // A table of the new name that the user did not agree to replace: refused with one report.
    MakeSqliteFile(m_db, {"CREATE TABLE n (x)"});
    QList<QThread*> threads;
    BackgroundRun run({{SqliteSid(m_db), {}, {}}, "src", {"k"}, "n", false}, "tag",
                      [&](const QString&, const QString&, int line) {
                          threads << QThread::currentThread();
                          QCOMPARE(line, 118);
                      });
    QSignalSpy finished(&run, &BackgroundRun::finished);
    run.start();
    QVERIFY(finished.wait(5000));
    QCOMPARE(threads, QList<QThread*>{QThread::currentThread()});
    QVERIFY(!run.result().completed);
    QVERIFY(!run.result().cancelled);
}

QTEST_GUILESS_MAIN(TestBackgroundRun)
#include "tst_backgroundrun.moc"
