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
    void lockOfAnotherProgramIsShownAndCancelEndsTheWait_data();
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

void TestBackgroundRun::lockOfAnotherProgramIsShownAndCancelEndsTheWait_data()
{
    QTest::addColumn<QString>("lock");
    QTest::newRow("a writer's lock: reads go on, the run's writes wait") << "BEGIN IMMEDIATE";
    // Even the connection's first read waits: shown and cancellable from there on.
    QTest::newRow("an exclusive lock: reads wait too") << "BEGIN EXCLUSIVE";
}

void TestBackgroundRun::lockOfAnotherProgramIsShownAndCancelEndsTheWait()
{
    QFETCH(QString, lock);
    QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder");
    holder.setDatabaseName(m_db);
    QVERIFY(holder.open());
    QSqlQuery hold(holder);
    QVERIFY(hold.exec(lock));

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

// A table in the way is asked about, and a failure reported, on the starting thread while the run waits.
void TestBackgroundRun::reportsComeOnTheStartingThreadOneAtATime()
{
    MakeSqliteFile(m_db, {"CREATE TABLE n (x)"});
    QList<QThread*> threads;
    QStringList asked;
    DedupRequest request{{SqliteSid(m_db), {}, {}}, "src", {"k"}, "n", false};
    BackgroundRun refused(request, "tag", {}, [&](const QString& table, bool removedRows) {
        threads << QThread::currentThread();
        asked << table + (removedRows ? " (removed rows)" : "");
        return false;
    });
    QSignalSpy refusedDone(&refused, &BackgroundRun::finished);
    refused.start();
    QVERIFY(refusedDone.wait(5000));
    QCOMPARE(asked, QStringList{"n"});
    QVERIFY(refused.result().refused);
    QCOMPARE(refused.result().tableInTheWay, QString("n"));
    QCOMPARE(QuerySqliteFile(m_db, "SELECT count(*) FROM n"), QStringList{"0"});

    // A view of the new name: no table to replace, and the copy cannot take the name. One report, and the
    // run stops.
    MakeSqliteFile(m_db, {"CREATE VIEW m AS SELECT 1"});
    request.newName = "m";
    BackgroundRun failing(request, "tag", [&](const QString&, const QString&, int line) {
        threads << QThread::currentThread();
        QCOMPARE(line, 154);
    });
    QSignalSpy failingDone(&failing, &BackgroundRun::finished);
    failing.start();
    QVERIFY(failingDone.wait(5000));
    QCOMPARE(threads, QList<QThread*>(2, QThread::currentThread()));
    QVERIFY(!failing.result().completed);
    QVERIFY(!failing.result().cancelled);
}

QTEST_GUILESS_MAIN(TestBackgroundRun)
#include "tst_backgroundrun.moc"
