// Times a whole de-duplication run (BuildDeduplicatedCopy, from the connection to the open result set)
// against the hand-written statement a DBA would type, on two copies of the same generated SQLite file,
// checks that both keep the same rows, and prints the ratio, the peak memory and the time of each stage.

#include <algorithm>
#include <cstdio>
#include <random>

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <QEventLoop>
#include <QTimer>

#include "core/errortrap.h"
#include "db/dbresultset.h"
#include "db/sqldialect.h"
#include "engine/backgroundrun.h"
#include "engine/dedupcopy.h"

namespace {

const char* const kWords[] = {"alpha",  "bravo",   "carbon",  "delta",  "ember",  "falcon", "garnet", "harbor",
                              "indigo", "juniper", "kestrel", "linden", "meadow", "nickel", "orchid", "pepper",
                              "quartz", "raven",   "saffron", "tundra", "umber",  "violet", "willow", "yarrow"};
const char* const kCities[] = {"Oslo",   "Lyon",  "Porto", "Graz",  "Turku", "Gent", "Brno", "Split", "Cork",
                               "Bergen", "Malmo", "Riga",  "Tartu", "Basel", "Bonn", "Pisa", "Lund"};

struct Key
{
    QString a;
    QVariant b;
    QVariant c;
};

// The key of the k-th distinct row: unique on a, with nulls in b and c now and then (never an empty text,
// which the DBA's GROUP BY would tell apart from null while the wizard does not).
Key keyOf(quint64 k)
{
    const int words = int(std::size(kWords));
    Key key;
    key.a = QString::fromLatin1(kWords[k % words]) + QString::number(k / words);
    key.b = k % 17 == 0 ? QVariant() : QVariant(QString::fromLatin1(kCities[k % std::size(kCities)]));
    key.c = k % 23 == 0 ? QVariant() : QVariant(double(k % 1000) * 0.01 + 0.5);
    return key;
}

qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::exit(1);
}

// Calls emit(id, key, filler) for every row of the workload: the same rows, in the same order, each time.
template <typename Emit> void generateRows(qint64 rows, Emit emit)
{
    std::mt19937_64 random(20131107);
    quint64 distinct = 0;
    QString filler(40, u' ');
    for (qint64 i = 0; i < rows; ++i) {
        const quint64 roll = random() % 100;
        Key key;
        if (roll < 10 && distinct > 0) { // a repeat of an earlier row's key
            key = keyOf(random() % distinct);
        } else if (roll < 12 && distinct > 0) { // the same key in other letter case: not a repeat
            key = keyOf(random() % distinct);
            key.a = key.a.toUpper();
        } else {
            key = keyOf(distinct++);
        }
        for (QChar& ch : filler)
            ch = QChar(u"abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36]);
        emit(i + 1, key, filler);
    }
}

// The modes beyond the plain copy run on a table with an integer primary key and two secondary indexes, as
// a DBA's table would have them.
enum class Mode { Copy, KeepDefinition, InPlace };

QString tableColumns(bool postgres, Mode mode)
{
    if (mode == Mode::Copy)
        return postgres ? QStringLiteral("(id integer, a text, b text, c double precision, d text)")
                        : QStringLiteral("(id INTEGER, a TEXT, b TEXT, c REAL, d TEXT)");
    return postgres ? QStringLiteral("(id integer PRIMARY KEY, a text, b text, c double precision, d text)")
                    : QStringLiteral("(id INTEGER PRIMARY KEY, a TEXT, b TEXT, c REAL, d TEXT)");
}

// The statements that make a table of that shape named table, its indexes once the rows are in.
QStringList tableStatements(const QString& table, bool postgres, Mode mode)
{
    return {QStringLiteral("CREATE TABLE %1 %2").arg(table, tableColumns(postgres, mode))};
}

QStringList indexStatements(const QString& table, Mode mode)
{
    if (mode == Mode::Copy)
        return {};
    return {QStringLiteral("CREATE INDEX %1_a ON %1 (a)").arg(table),
            QStringLiteral("CREATE INDEX %1_d ON %1 (d)").arg(table)};
}

void generate(const QString& path, qint64 rows, Mode mode)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("generate"));
        db.setDatabaseName(path);
        if (!db.open())
            fail(db.lastError().text());
        QSqlQuery query(db);
        for (const QString& statement : tableStatements(QStringLiteral("t"), false, mode))
            query.exec(statement);
        db.transaction();
        query.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?)"));
        generateRows(rows, [&](qint64 id, const Key& key, const QString& filler) {
            query.addBindValue(id);
            query.addBindValue(key.a);
            query.addBindValue(key.b);
            query.addBindValue(key.c);
            query.addBindValue(filler);
            if (!query.exec())
                fail(query.lastError().text());
        });
        db.commit();
        for (const QString& statement : indexStatements(QStringLiteral("t"), mode))
            query.exec(statement);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("generate"));
}

// The statements a DBA would type for the same result as the run in that mode: the table made with its
// definition, the first row of each group copied by the lowest row identity (in place: the others copied to
// the removed rows' table, then deleted), the indexes built. copy is the new table, removed that of the
// removed rows, identity rowid or ctid.
QStringList dbaStatements(Mode mode, bool postgres, const QString& table, const QString& copy, const QString& removed)
{
    const QString identity = postgres ? QStringLiteral("ctid") : QStringLiteral("rowid");
    const QString firsts = QStringLiteral("(SELECT MIN(%1) FROM %2 GROUP BY a, b, c)").arg(identity, table);
    const QString made = mode == Mode::InPlace ? removed : copy;
    QStringList statements{QStringLiteral("BEGIN")};
    // With the default work_mem PostgreSQL runs NOT IN (...) as a subplan scanned once per row, which does
    // not end in hours; a DBA raises it, and the subplan is hashed once.
    if (postgres)
        statements << QStringLiteral("SET LOCAL work_mem = '256MB'");
    statements << tableStatements(made, postgres, mode);
    if (mode == Mode::InPlace)
        statements << QStringLiteral("INSERT INTO %1 SELECT * FROM %2 WHERE %3 NOT IN %4")
                          .arg(removed, table, identity, firsts)
                   << QStringLiteral("DELETE FROM %1 WHERE %2 NOT IN %3").arg(table, identity, firsts);
    else
        statements
            << QStringLiteral("INSERT INTO %1 SELECT * FROM %2 WHERE %3 IN %4").arg(copy, table, identity, firsts);
    statements << indexStatements(made, mode) << QStringLiteral("COMMIT");
    return statements;
}

double runDba(const QString& path, Mode mode)
{
    QElapsedTimer clock;
    clock.start();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dba"));
        db.setDatabaseName(path);
        if (!db.open())
            fail(db.lastError().text());
        QSqlQuery query(db);
        const QStringList statements =
            mode == Mode::Copy
                ? QStringList{QStringLiteral("CREATE TABLE t2 AS SELECT * FROM t WHERE rowid IN "
                                             "(SELECT MIN(rowid) FROM t GROUP BY a, b, c)")}
                : dbaStatements(mode, false, QStringLiteral("t"), QStringLiteral("t2"), QStringLiteral("t_removed"));
        for (const QString& statement : statements) {
            if (!query.exec(statement))
                fail(statement + QStringLiteral(": ") + query.lastError().text());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dba"));
    return clock.elapsed() / 1000.0;
}

// Both new tables hold the same rows in the same order.
bool sameRows(const QString& first, const QString& second, const QString& table, qint64* count)
{
    bool same = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("compare"));
        db.setDatabaseName(first);
        db.open();
        QSqlQuery attach(db);
        attach.exec(QStringLiteral("ATTACH DATABASE '%1' AS other").arg(QString(second).replace(u'\'', "''")));
        QSqlQuery left(db), right(db);
        left.setForwardOnly(true);
        right.setForwardOnly(true);
        left.exec(QStringLiteral("SELECT * FROM main.%1 ORDER BY rowid").arg(table));
        right.exec(QStringLiteral("SELECT * FROM other.%1 ORDER BY rowid").arg(table));
        *count = 0;
        while (true) {
            const bool hasLeft = left.next();
            const bool hasRight = right.next();
            if (hasLeft != hasRight) {
                same = false;
                break;
            }
            if (!hasLeft)
                break;
            ++*count;
            for (int i = 0; i < left.record().count(); ++i) {
                if (left.value(i) != right.value(i) || left.value(i).isNull() != right.value(i).isNull())
                    same = false;
            }
            if (!same)
                break;
        }
        left.finish();
        right.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("compare"));
    return same;
}

// --- PostgreSQL and MariaDB: the same rows in a table t of the server's current schema (database). ---

struct Server
{
    QString url;
    QString user;
    QString password;
    bool mariadb = false;
};

// A plain connection to the server, as a DBA's tool would open it.
QSqlDatabase openServer(const Server& server, const QString& name)
{
    const DataSourceTarget target = ParseDataSource(server.url);
    if (target.engine != (server.mariadb ? DbEngine::MySql : DbEngine::PostgreSql))
        fail(QStringLiteral("%1 is not a %2 address.")
                 .arg(server.url, server.mariadb ? QStringLiteral("mysql://") : QStringLiteral("postgresql://")));
    QSqlDatabase db =
        QSqlDatabase::addDatabase(server.mariadb ? QStringLiteral("QMYSQL") : QStringLiteral("QPSQL"), name);
    db.setHostName(target.host);
    db.setPort(target.port);
    db.setDatabaseName(target.database);
    db.setUserName(server.user);
    db.setPassword(server.password);
    if (!server.mariadb)
        db.setConnectOptions(QStringLiteral("options='-c client_min_messages=warning'"));
    if (!db.open())
        fail(db.lastError().text());
    return db;
}

void execOn(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement))
        fail(statement.left(200) + QStringLiteral(": ") + query.lastError().text());
}

QString literal(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 17);
    return SqlDialect::quoteLiteral(value.toString());
}

qint64 serverRows(QSqlDatabase& db, const QString& table)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

const QString kDropResults = QStringLiteral("DROP TABLE IF EXISTS t2w, t2d, t2r, td, t_removed, td_removed");

// The contenders' tables dropped when the benchmark ends: only the source is worth keeping (--reuse), and a
// table left behind would stand in the way of someone trying the DBA's statement by hand.
void dropResultsOnServer(const Server& server)
{
    {
        QSqlDatabase db = openServer(server, QStringLiteral("drop"));
        execOn(db, kDropResults);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("drop"));
}

void generateOnServer(const Server& server, qint64 rows, bool reuse, Mode mode)
{
    {
        QSqlDatabase db = openServer(server, QStringLiteral("generate"));
        execOn(db, kDropResults);
        // A table of the other shape is never reused.
        if (reuse && mode == Mode::Copy && serverRows(db, QStringLiteral("t")) == rows) {
            std::printf("reusing the %lld rows of table t\n", qlonglong(rows));
        } else {
            QElapsedTimer clock;
            clock.start();
            execOn(db, QStringLiteral("DROP TABLE IF EXISTS t"));
            // On MariaDB a keyed InnoDB table, as such tables are; its texts compare byte for byte (utf8mb4_bin),
            // so that the DBA's GROUP BY keeps the rows that differ in letter case apart, as the run does.
            if (server.mariadb)
                execOn(db,
                       QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, a VARCHAR(100), b VARCHAR(20), c DOUBLE, "
                                      "d VARCHAR(40)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin"));
            else
                for (const QString& statement : tableStatements(QStringLiteral("t"), true, mode))
                    execOn(db, statement);
            db.transaction();
            QString batch;
            int inBatch = 0;
            const auto flush = [&] {
                if (inBatch > 0)
                    execOn(db, QStringLiteral("INSERT INTO t VALUES ") + batch);
                batch.clear();
                inBatch = 0;
            };
            generateRows(rows, [&](qint64 id, const Key& key, const QString& filler) {
                if (inBatch)
                    batch += u',';
                batch += QStringLiteral("(%1,%2,%3,%4,%5)")
                             .arg(QString::number(id), literal(key.a), literal(key.b), literal(key.c), literal(filler));
                if (++inBatch == 2000)
                    flush();
            });
            flush();
            db.commit();
            if (server.mariadb) {
                execOn(db, QStringLiteral("ANALYZE TABLE t"));
            } else {
                for (const QString& statement : indexStatements(QStringLiteral("t"), mode))
                    execOn(db, statement);
                execOn(db, QStringLiteral("VACUUM ANALYZE t"));
            }
            std::printf("generated %lld rows in table t in %.2f s\n", qlonglong(rows), clock.elapsed() / 1000.0);
        }
        // In place, the DBA's statements clean a copy of their own, made the same way.
        if (mode == Mode::InPlace) {
            for (const QString& statement : tableStatements(QStringLiteral("td"), true, mode))
                execOn(db, statement);
            execOn(db, QStringLiteral("INSERT INTO td SELECT * FROM t ORDER BY ctid"));
            for (const QString& statement : indexStatements(QStringLiteral("td"), mode))
                execOn(db, statement);
            execOn(db, QStringLiteral("VACUUM ANALYZE td"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("generate"));
}

// The two statements a DBA would type on PostgreSQL, into t2d and t2r.
const QString kDistinctOn =
    QStringLiteral("CREATE TABLE t2d AS SELECT DISTINCT ON (a, b, c) * FROM t ORDER BY a, b, c, ctid");
const QString kRowNumber =
    QStringLiteral("CREATE TABLE t2r AS SELECT id, a, b, c, d FROM (SELECT *, ROW_NUMBER() OVER (PARTITION BY a, b, "
                   "c ORDER BY ctid) AS r FROM t) AS n WHERE r = 1");
// The two a DBA would type on MariaDB, for a table keyed by id.
const QString kMinOfKey = QStringLiteral("CREATE TABLE t2d AS SELECT * FROM t WHERE id IN (SELECT MIN(id) FROM t GROUP "
                                         "BY a, b, c)");
const QString kRowNumberByKey =
    QStringLiteral("CREATE TABLE t2r AS SELECT id, a, b, c, d FROM (SELECT t.*, ROW_NUMBER() OVER (PARTITION BY a, "
                   "b, c ORDER BY id) AS r FROM t) AS n WHERE r = 1");

// Writes out what the statements before wrote (PostgreSQL: where the role may, pg_checkpoint), so that a
// checkpoint the server would start on its own does not fall into the next contender's time.
void settle(const Server& server)
{
    ::sync();
    if (server.url.isEmpty() || server.mariadb)
        return;
    {
        QSqlDatabase db = openServer(server, QStringLiteral("settle"));
        QSqlQuery(db).exec(QStringLiteral("CHECKPOINT"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("settle"));
}

double runDbaOnServer(const Server& server, const QStringList& statements)
{
    QElapsedTimer clock;
    clock.start();
    {
        QSqlDatabase db = openServer(server, QStringLiteral("dba"));
        for (const QString& statement : statements)
            execOn(db, statement);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dba"));
    return clock.elapsed() / 1000.0;
}

// Both new tables hold the same rows (the DBA's in the order of its sort, so compared as multisets).
bool sameRowsOnServer(const Server& server, const QString& dbaTable, qint64* count,
                      const QString& ourTable = QStringLiteral("t2w"))
{
    bool same = false;
    {
        QSqlDatabase db = openServer(server, QStringLiteral("compare"));
        QSqlQuery query(db);
        if (query.exec(
                QStringLiteral("SELECT (SELECT COUNT(*) FROM (SELECT * FROM %2 EXCEPT ALL SELECT * FROM %1) AS x), "
                               "(SELECT COUNT(*) FROM (SELECT * FROM %1 EXCEPT ALL SELECT * FROM %2) AS y), "
                               "(SELECT COUNT(*) FROM %2)")
                    .arg(dbaTable, ourTable)) &&
            query.next()) {
            same = query.value(0).toLongLong() == 0 && query.value(1).toLongLong() == 0;
            *count = query.value(2).toLongLong();
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("compare"));
    return same;
}

// One round's figures: the run's, split by stage, and the DBA's.
struct Round
{
    QList<QPair<DedupStage, qint64>> stages;
    qint64 runNs = 0;
    bool server = false;
    qint64 read = 0;
    qint64 removedByRun = 0;
    qint64 inNewTable = 0;
    double dba = 0;
    double dbaRowNumber = 0;
    double ratio = 0;
    qint64 kept = 0;
    qint64 removed = 0;
    bool same = false;
};

const char* stageName(DedupStage stage)
{
    switch (stage) {
    case DedupStage::Connecting:
        return "connect";
    case DedupStage::Copying:
        return "copy";
    case DedupStage::Numbering:
        return "number";
    case DedupStage::ReadingKeys:
        return "read keys";
    case DedupStage::Searching:
        return "find duplicates";
    case DedupStage::Deleting:
        return "delete";
    case DedupStage::Finishing:
        return "open result";
    }
    return "?";
}

// Whether a table of that name is in the database of the settings; with drop, it goes.
bool tableThere(const ConnectionSettings& settings, const QString& name, bool drop = false)
{
    DbSession session;
    session.Open(BuildConnectionString(settings));
    DbResultSet found = session.Execute(session.dialect().tableNamed(name));
    const bool there = found.Fields(0).Value().toLongLong() > 0;
    found.Close();
    if (there && drop)
        session.Execute(session.dialect().dropTable(name));
    return there;
}

// Cancels a run on its own thread a little way into each stage, as the Cancel button does, and prints how
// long the run took to stop and whether it left anything behind.
void measureCancels(const ConnectionSettings& settings, const QStringList& columns, int delayMs)
{
    const QList<DedupStage> stages = {DedupStage::ReadingKeys, DedupStage::Searching, DedupStage::Copying,
                                      DedupStage::Numbering, DedupStage::Deleting};
    for (const DedupStage target : stages) {
        BackgroundRun run({settings, QStringLiteral("t"), columns, QStringLiteral("t2c"), false}, QString(),
                          [](const QString& description, const QString&, int line) {
                              std::fprintf(stderr, "line %d: %s\n", line, qPrintable(description));
                          });
        DedupStage current = DedupStage::Connecting;
        QElapsedTimer stopping;
        QEventLoop loop;
        QObject::connect(&run, &BackgroundRun::progressed, &loop, [&](const DedupProgress& progress) {
            const bool arrived = progress.stage == target && current != target;
            current = progress.stage;
            if (arrived)
                QTimer::singleShot(delayMs, &loop, [&] {
                    stopping.start();
                    run.cancel();
                });
        });
        QObject::connect(&run, &BackgroundRun::finished, &loop, &QEventLoop::quit);
        run.start();
        loop.exec();
        if (!stopping.isValid()) {
            tableThere(settings, QStringLiteral("t2c"), true); // the run went through: its table goes
            std::printf("cancel in %-16s (no such stage here)\n", stageName(target));
            continue;
        }
        const bool left = tableThere(settings, QStringLiteral("t2c"));
        std::printf("cancel in %-16s stopped in %6.3f s (reached: %s), nothing left: %s\n", stageName(target),
                    stopping.elapsed() / 1000.0, stageName(current), left ? "NO" : "yes");
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times a de-duplication run against a DBA's statement."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("rows"), QStringLiteral("Rows to generate (default 1000000)."),
                      QStringLiteral("n"), QStringLiteral("1000000")});
    parser.addOption({QStringLiteral("dir"), QStringLiteral("Folder for the database files (default: temporary)."),
                      QStringLiteral("path")});
    parser.addOption({QStringLiteral("reuse"),
                      QStringLiteral("Keep the source file that --dir already holds (or the server's table t).")});
    parser.addOption({QStringLiteral("postgres"),
                      QStringLiteral("Run against the PostgreSQL server named by VERALLION_PG_URL, "
                                     "VERALLION_PG_USER and VERALLION_PG_PASSWORD (scripts/bench-postgres.sh "
                                     "starts a private one).")});
    parser.addOption({QStringLiteral("mariadb"),
                      QStringLiteral("Run against the MariaDB server named by VERALLION_MYSQL_URL, "
                                     "VERALLION_MYSQL_USER and VERALLION_MYSQL_PASSWORD (scripts/bench-mariadb.sh "
                                     "starts a private one).")});
    parser.addOption({QStringLiteral("plan"),
                      QStringLiteral("client, server or auto (the default: the server plan where the keys would "
                                     "need more than 256 MB)."),
                      QStringLiteral("plan"), QStringLiteral("auto")});
    parser.addOption({QStringLiteral("keep-definition"),
                      QStringLiteral("The table has an integer primary key and two indexes; the run keeps its "
                                     "definition, the DBA makes the table, copies the first rows, builds the "
                                     "indexes.")});
    parser.addOption({QStringLiteral("in-place"),
                      QStringLiteral("As --keep-definition, but the table is cleaned in place, its removed rows "
                                     "kept in a table of their own.")});
    parser.addOption({QStringLiteral("rounds"),
                      QStringLiteral("Runs both contenders this many times, one after the other, and prints "
                                     "the median ratio as well (default 1)."),
                      QStringLiteral("n"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("cancel"),
                      QStringLiteral("Instead of timing a run, cancel one in each stage, ms after it starts, and "
                                     "time how long it takes to stop."),
                      QStringLiteral("ms")});
    parser.process(app);
    bool ok = false;
    const qint64 rows = parser.value(QStringLiteral("rows")).toLongLong(&ok);
    if (!ok || rows < 0)
        fail(QStringLiteral("--rows needs a whole number."));
    const QString planName = parser.value(QStringLiteral("plan"));
    const QHash<QString, RunPlan> plans{{QStringLiteral("client"), RunPlan::Client},
                                        {QStringLiteral("server"), RunPlan::Server},
                                        {QStringLiteral("auto"), RunPlan::Automatic}};
    if (!plans.contains(planName))
        fail(QStringLiteral("--plan is client, server or auto."));
    const Mode mode = parser.isSet(QStringLiteral("in-place"))          ? Mode::InPlace
                      : parser.isSet(QStringLiteral("keep-definition")) ? Mode::KeepDefinition
                                                                        : Mode::Copy;
    const bool mariadb = parser.isSet(QStringLiteral("mariadb"));
    // Either server is taken the same way; only the DBA's statements differ.
    const bool postgres = parser.isSet(QStringLiteral("postgres")) || mariadb;
    const QString variables = mariadb ? QStringLiteral("VERALLION_MYSQL") : QStringLiteral("VERALLION_PG");
    const Server server{qEnvironmentVariable(qPrintable(variables + "_URL")),
                        qEnvironmentVariable(qPrintable(variables + "_USER")),
                        qEnvironmentVariable(qPrintable(variables + "_PASSWORD")), mariadb};
    if (mariadb && mode != Mode::Copy)
        fail(QStringLiteral("--keep-definition and --in-place are not measured on MariaDB."));
    if (postgres && server.url.isEmpty())
        fail(QStringLiteral("--%1 needs %2_URL (and %2_USER, %2_PASSWORD).")
                 .arg(mariadb ? QStringLiteral("mariadb") : QStringLiteral("postgres"), variables));

    QTemporaryDir temporary;
    const QDir dir(parser.isSet(QStringLiteral("dir")) ? parser.value(QStringLiteral("dir")) : temporary.path());
    const QString source = dir.filePath(QStringLiteral("bench-source.db"));
    const QString ours = dir.filePath(QStringLiteral("bench-wizard.db"));
    const QString dbas = dir.filePath(QStringLiteral("bench-dba.db"));
    const bool reuse = parser.isSet(QStringLiteral("reuse"));
    const int rounds = parser.value(QStringLiteral("rounds")).toInt(&ok);
    if (!ok || rounds < 1)
        fail(QStringLiteral("--rounds needs a whole number above 0."));
    // Makes the source (or keeps it, with keep) and the empty places the contenders write to.
    const auto prepare = [&](bool keep) -> ConnectionSettings {
        if (postgres) {
            generateOnServer(server, rows, keep, mode);
            return {server.url, server.user, server.password};
        }
        keep = keep && mode == Mode::Copy && QFile::exists(source);
        for (const QString& path : {source, ours, dbas}) {
            if (path != source || !keep)
                QFile::remove(path);
        }
        if (!keep) {
            QElapsedTimer clock;
            clock.start();
            generate(source, rows, mode);
            std::printf("generated %lld rows in %.2f s (%s)\n", qlonglong(rows), clock.elapsed() / 1000.0,
                        qPrintable(source));
        }
        if (!QFile::copy(source, ours) || !QFile::copy(source, dbas))
            fail(QStringLiteral("Could not copy the generated file."));
        return {QStringLiteral("sqlite:") + ours, {}, {}};
    };
    const QString newName = postgres ? QStringLiteral("t2w") : QStringLiteral("t2");
    const QStringList keyColumns{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    if (parser.isSet(QStringLiteral("cancel"))) {
        measureCancels(prepare(reuse), keyColumns, parser.value(QStringLiteral("cancel")).toInt());
        return 0;
    }
    const bool copy = mode == Mode::Copy;
    const Server written = postgres ? server : Server{};
    ErrorTrap trap(LocationTag(QStringLiteral("Form4"), QStringLiteral("PushButton4_Click")),
                   [](const QString& description, const QString& tag, int line) {
                       std::fprintf(stderr, "%s\n", qPrintable(ComposeErrorReport(description, tag, line)));
                   });
    Round last;
    QList<double> ratios;
    qint64 wholePeak = 0;
    qint64 runPeak = 0;
    // Round after round, each contender on the same fresh source, so that a shared machine's slow spell
    // shows as one round's figure instead of deciding the only one.
    for (int round = 1; round <= rounds; ++round) {
        const ConnectionSettings settings = prepare(reuse || round > 1);
        wholePeak = std::max(wholePeak, peakKiB());
        // Flush what the copies wrote, so that neither contender pays for the other's writes.
        settle(written);

        // (a) the wizard's whole run, headless.
        resetPeak();
        last = Round{};
        QElapsedTimer runClock;
        runClock.start();
        DedupRequest request{settings, QStringLiteral("t"), keyColumns, newName, false};
        request.plan = plans.value(planName);
        request.options.keepDefinition = mode == Mode::KeepDefinition;
        request.options.inPlace = mode == Mode::InPlace;
        if (mode == Mode::InPlace)
            request.options.removedTo = QStringLiteral("t_removed");
        DedupResult result = BuildDeduplicatedCopy(request, trap, [&](const DedupProgress& progress) {
            if (last.stages.isEmpty() || last.stages.last().first != progress.stage)
                last.stages.append({progress.stage, runClock.nsecsElapsed()});
        });
        last.runNs = runClock.nsecsElapsed();
        // A later round starts with what the process kept of the one before (malloc keeps what it freed).
        if (round == 1)
            runPeak = peakKiB();
        result.rows.Close();
        if (!result.completed)
            fail(QStringLiteral("The run did not complete."));
        last.server = result.plan == RunPlan::Server;
        last.read = result.rowsRead;
        last.removedByRun = result.duplicatesRemoved;
        last.inNewTable = result.rowsInNewTable;

        settle(written);
        // (b) the DBA's statement, on a copy of the same file or the same table.
        const QStringList dbaOnServer =
            copy ? QStringList{mariadb ? kMinOfKey : kDistinctOn}
                 : dbaStatements(mode, true, mode == Mode::InPlace ? QStringLiteral("td") : QStringLiteral("t"),
                                 QStringLiteral("t2d"), QStringLiteral("td_removed"));
        last.dba = postgres ? runDbaOnServer(server, dbaOnServer) : runDba(dbas, mode);
        // On a server: the other statement a DBA might type, for comparison; the ratio is taken against the
        // faster of the two.
        if (postgres && copy) {
            settle(written);
            last.dbaRowNumber = runDbaOnServer(server, {mariadb ? kRowNumberByKey : kRowNumber});
        }
        const double reference = postgres && copy ? std::min(last.dba, last.dbaRowNumber) : last.dba;
        last.ratio = last.runNs / 1e9 / reference;
        ratios.append(last.ratio);

        if (postgres && copy)
            last.same = sameRowsOnServer(server, QStringLiteral("t2d"), &last.kept) &&
                        sameRowsOnServer(server, QStringLiteral("t2r"), &last.kept);
        else if (postgres && mode == Mode::KeepDefinition)
            last.same = sameRowsOnServer(server, QStringLiteral("t2d"), &last.kept);
        else if (postgres)
            last.same =
                sameRowsOnServer(server, QStringLiteral("td"), &last.kept, QStringLiteral("t")) &&
                sameRowsOnServer(server, QStringLiteral("td_removed"), &last.removed, QStringLiteral("t_removed"));
        else if (mode == Mode::InPlace)
            last.same = sameRows(ours, dbas, QStringLiteral("t"), &last.kept) &&
                        sameRows(ours, dbas, QStringLiteral("t_removed"), &last.removed);
        else
            last.same = sameRows(ours, dbas, QStringLiteral("t2"), &last.kept);
        wholePeak = std::max(wholePeak, peakKiB());
        if (rounds > 1)
            std::printf("round %-3d wizard %7.3f s, DBA %7.3f s, ratio %.3f%s\n", round, last.runNs / 1e9, reference,
                        last.ratio, last.same ? "" : ", NOT the same rows");
        if (!last.same)
            break;
    }
    // Rows that differ are left to be looked at.
    if (postgres && last.same)
        dropResultsOnServer(server);

    std::printf("engine              %s\n", mariadb ? "MariaDB" : postgres ? "PostgreSQL" : "SQLite");
    std::printf("plan                %s\n", last.server ? "server" : "client");
    std::printf("mode                %s\n", copy                           ? "plain copy"
                                            : mode == Mode::KeepDefinition ? "definition kept"
                                                                           : "in place");
    std::printf("rows read %lld, duplicates removed %lld, rows kept %lld\n", qlonglong(last.read),
                qlonglong(last.removedByRun), qlonglong(last.inNewTable));
    std::printf("(a) wizard run      %7.3f s\n", last.runNs / 1e9);
    for (qsizetype i = 0; i < last.stages.size(); ++i) {
        const qint64 end = i + 1 < last.stages.size() ? last.stages[i + 1].second : last.runNs;
        std::printf("      %-16s %7.3f s\n", stageName(last.stages[i].first), (end - last.stages[i].second) / 1e9);
    }
    if (postgres && copy) {
        std::printf("(b) DBA statement   %7.3f s  (%s)\n", last.dba,
                    mariadb ? "IN (SELECT MIN(id) ...)" : "DISTINCT ON");
        std::printf("                    %7.3f s  (ROW_NUMBER())\n", last.dbaRowNumber);
    } else {
        std::printf("(b) DBA statement   %7.3f s\n", last.dba);
    }
    std::printf("ratio (a)/(b)       %7.3f\n", last.ratio);
    if (ratios.size() > 1) {
        std::sort(ratios.begin(), ratios.end());
        const qsizetype middle = ratios.size() / 2;
        const double median = ratios.size() % 2 ? ratios[middle] : (ratios[middle - 1] + ratios[middle]) / 2;
        std::printf("median ratio        %7.3f  (%lld rounds, %.3f to %.3f)\n", median, qlonglong(ratios.size()),
                    ratios.first(), ratios.last());
    }
    std::printf("same rows           %s (%lld rows kept, %lld removed)\n", last.same ? "yes" : "NO",
                qlonglong(last.kept), qlonglong(last.removed));
    std::printf("peak memory of (a)  %7.1f MB%s\n", runPeak / 1024.0, rounds > 1 ? "  (first round)" : "");
    std::printf("peak memory, whole  %7.1f MB\n", std::max(wholePeak, runPeak) / 1024.0);
    return last.same ? 0 : 2;
}
