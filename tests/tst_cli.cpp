#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "testsupport.h"

namespace {

struct Outcome
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the command line as a user would, with the settings of a configuration folder of its own.
Outcome runCli(const QStringList& arguments, const QString& configFolder, const QString& password = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
    if (!password.isNull())
        environment.insert(QStringLiteral("TEST_DB_PASSWORD"), password);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VERALLION_CLI), arguments);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

QByteArray hashOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void exitStatuses_data();
    void exitStatuses();
    void jsonIsOneObjectAndNothingElse();

private:
    QTemporaryDir m_dir;
    QString m_db;
    QString m_config;
    int m_count = 0;
};

void TestCli::init()
{
    m_db = m_dir.filePath(QStringLiteral("cli%1.db").arg(++m_count));
    MakeSqliteFile(m_db, {"CREATE TABLE people (name TEXT, city TEXT)",
                          "INSERT INTO people VALUES ('Ann','Oslo'),('ann ','Oslo'),('Bo','Rome'),('Ann','Oslo')",
                          "CREATE TABLE taken (x TEXT)", "INSERT INTO taken VALUES ('mine')",
                          "CREATE TABLE odd (\"a,b\" TEXT, \" c\" TEXT)",
                          "INSERT INTO odd VALUES ('1', 'x'), ('1', 'y'), ('1', 'x')"});
    // The wizard's stored connection, which the command line takes when given none.
    m_config = m_dir.filePath(QStringLiteral("config%1").arg(m_count));
    QDir().mkpath(m_config);
    QFile ini(m_config + QStringLiteral("/Kestrovan.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Verallion]\nOracleSID=sqlite:%1\n").arg(m_db).toUtf8());
}

void TestCli::exitStatuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");
    QTest::addColumn<QStringList>("tables"); // the file's tables afterwards; empty: unchanged to the byte
    const QStringList base{"--table", "people", "--keys", "name,city"};
    const QStringList before{"people", "taken", "odd"};
    QTest::newRow("done, the stored connection") << base << 0 << "Rows read: 4; duplicates removed: 1; rows kept: 3."
                                                 << "" << before + QStringList{"people2"};
    QTest::newRow("options, and the removed rows kept")
        << base + QStringList{"--trim", "--ignore-case", "--keep", "last", "--new", "p", "--removed-to", "gone"} << 0
        << "duplicates removed: 2; rows kept: 2."
        << "" << before + QStringList{"p", "gone"};
    QTest::newRow("names as written: a comma and a blank in double quotes")
        << QStringList{"--table", "odd", "--keys", "\"a,b\",\" c\""} << 0 << "duplicates removed: 1"
        << "" << before + QStringList{"odd2"};
    QTest::newRow("names as written: a blank is part of the name")
        << QStringList{"--table", "people", "--keys", " name"} << 3 << ""
        << "no column named  name" << QStringList{};
    QTest::newRow("usage: a quoted name never closed") << QStringList{"--table", "odd", "--keys", "\"a,b"} << 2 << ""
                                                       << "never closed" << QStringList{};
    QTest::newRow("dry run: counts and groups, no byte written")
        << base + QStringList{"--dry-run", "--trim", "--ignore-case"} << 0
        << "duplicates that would be removed: 2 (groups: 1)"
        << "" << QStringList{};
    QTest::newRow("usage: in place, with nowhere to keep the removed rows")
        << base + QStringList{"--in-place"} << 2 << ""
        << "--removed-to" << QStringList{};
    QTest::newRow("in place, dry run: the counts, no byte written")
        << base + QStringList{"--in-place", "--removed-to", "gone", "--dry-run"} << 0
        << "duplicates that would be removed: 1"
        << "" << QStringList{};
    QTest::newRow("usage: no columns") << QStringList{"--table", "people"} << 2 << ""
                                       << "--keys" << QStringList{};
    QTest::newRow("usage: an unknown option") << base + QStringList{"--fast"} << 2 << ""
                                              << "fast" << QStringList{};
    QTest::newRow("usage: the password's variable is not set")
        << base + QStringList{"--password-env", "NO_SUCH_VARIABLE_HERE"} << 2 << ""
        << "NO_SUCH_VARIABLE_HERE" << QStringList{};
    QTest::newRow("refused: an existing table without --replace") << base + QStringList{"--new", "taken"} << 3 << ""
                                                                  << "--replace" << QStringList{};
    QTest::newRow("refused: removed rows into the chosen table")
        << base + QStringList{"--removed-to", "people"} << 3 << ""
        << "chosen table" << QStringList{};
    QTest::newRow("replaced with --replace")
        << base + QStringList{"--new", "taken", "--replace"} << 0 << "rows kept: 3."
        << "" << QStringList{"people", "odd", "taken"};
    QTest::newRow("refused: no such column, nothing made")
        << QStringList{"--table", "people", "--keys", "nope"} << 3 << ""
        << "no column named nope" << QStringList{};
    QTest::newRow("refused: no such table") << QStringList{"--table", "nobody", "--keys", "a"} << 3 << ""
                                            << "nobody was not found" << QStringList{};
    QTest::newRow("refused: the chosen table's name in other letter case")
        << base + QStringList{"--new", "PEOPLE", "--replace"} << 3 << ""
        << "chosen table" << QStringList{};
}

void TestCli::exitStatuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);
    QFETCH(QStringList, tables);
    const QByteArray before = hashOf(m_db);
    const Outcome outcome = runCli(arguments, m_config);
    QCOMPARE(outcome.status, status);
    QVERIFY2(QString::fromUtf8(outcome.out).contains(stdoutHas), outcome.out.constData());
    QVERIFY2(QString::fromUtf8(outcome.err).contains(stderrHas), outcome.err.constData());
    if (status == 0)
        QVERIFY2(outcome.err.isEmpty(), outcome.err.constData()); // no terminal: nothing there but errors
    if (tables.isEmpty())
        QCOMPARE(hashOf(m_db), before);
    else
        QCOMPARE(QuerySqliteFile(m_db, "SELECT name FROM sqlite_master WHERE type = 'table'"), tables);
    QCOMPARE(QuerySqliteFile(m_db, "SELECT count(*) FROM people"), QStringList{"4"});
}

// Parsed by a JSON parser: one object, with the counts, on a connection given in full.
void TestCli::jsonIsOneObjectAndNothingElse()
{
    const QStringList connection{"--source", SqliteSid(m_db), "--user", "me", "--password-env", "TEST_DB_PASSWORD"};
    for (const bool dryRun : {true, false}) {
        QStringList arguments = connection + QStringList{"--table", "people", "--keys", "name", "--json", "--show-sql"};
        if (dryRun)
            arguments << "--dry-run";
        const Outcome outcome = runCli(arguments, m_dir.filePath("no-settings"), "secret");
        QCOMPARE(outcome.status, 0);
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(outcome.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.value("rowsRead").toInt(), 4);
        QCOMPARE(object.value("duplicatesRemoved").toInt(), 1);
        QCOMPARE(object.value("rowsKept").toInt(), 3);
        QCOMPARE(object.value("newTable").toString(), QString("people2"));
        QVERIFY(object.value("completed").toBool());
        QCOMPARE(object.contains("groups"), dryRun);
        if (dryRun) {
            const QJsonObject group = object.value("groups").toArray().at(0).toObject();
            QCOMPARE(group.value("kept").toObject().value("city").toString(), QString("Oslo"));
            QCOMPARE(group.value("repeats").toArray().size(), 1);
            QVERIFY(outcome.err.contains("CREATE TABLE \"main\".\"people2\"")); // what a run would send
        }
        QVERIFY(outcome.err.contains("SELECT")); // the statements went to standard error
    }
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
