/*
 * Tests the new-table page, which copies the chosen table under a new name while removing rows
 * that repeat the chosen columns, along with its naming, memory budget and status-line helpers.
 * init builds a SQLite file whose EMP table has six rows and stores its SID in the settings.
 * goToNewTablePage then drives the table and column pages straight to this page. Tests press
 * Finish (PushButton4, which reads Exit after a run and Cancel during one), Back, Preview and
 * Options. They check the Ready, Running and Done states, the recorded messages and the database's
 * contents.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/settingsstore.h"
#include "pages/form1.h"
#include "pages/form2.h"
#include "pages/form3.h"
#include "pages/form4.h"
#include "pages/runoptions.h"
#include "pages/statusline.h"
#include "shell/wizard.h"
#include "testsupport.h"

namespace {

// The message a finished run shows; tests check for its absence to tell that a run did not finish.
const QString kDone = QStringLiteral("Done.");

// Reduces the recorded messages to their kinds, so a test can check how many appeared and of which
// kind, in order, without their texts.
QList<RecordingMessages::Kind> kinds(const RecordingMessages& messages)
{
    QList<RecordingMessages::Kind> result;
    for (const auto& entry : messages.entries)
        result << entry.kind;
    return result;
}

} // namespace

class TestForm4 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void proposedName_data();
    void proposedName();
    void memoryBudgetFromTheSettings_data();
    void memoryBudgetFromTheSettings();
    void init();
    void cleanup();
    void finishBuildsTheTableThenExitEnds();
    void proposalIsMadeOnce();
    void refusedNames_data();
    void refusedNames();
    void existingTableIsReplacedOnlyAfterYes();
    void failedRunIsNeitherDoneNorExit();
    void backFromDoneAndForwardAgainKeepsDone();
    void secondTryReplacesATableMadeSinceTheList();
    void cancelDuringARun_data();
    void cancelDuringARun();
    void optionsAreRememberedPreviewedAndRun();
    void aTableThatCannotBeShownIsNotDone();
    void refusalsAndPreviewFailuresArePlainMessages_data();
    void refusalsAndPreviewFailuresArePlainMessages();
    void statusLineShowsItsWholeSentence_data();
    void statusLineShowsItsWholeSentence();

private:
    // Start-up with the stored SID, choose the table and the columns, and arrive on the new-table page.
    Form4& goToNewTablePage(const QString& table, const QStringList& columns);

    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Wizard> m_wizard;
    QString m_db;
    int m_ended = 0;
};

// "2" is appended unless the name already ends in 2, in which case "Two" is: EMP gives EMP2,
// SALES2 gives SALES2Two, Q3 gives Q32; the letters' case is kept.
void TestForm4::proposedName_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("proposal");
    QTest::newRow("plain") << "EMP"
                           << "EMP2";
    QTest::newRow("ends in 2") << "SALES2"
                               << "SALES2Two";
    QTest::newRow("ends in another digit") << "Q3"
                                           << "Q32";
    QTest::newRow("lower case") << "sales2"
                                << "sales2Two";
}

void TestForm4::proposedName()
{
    QFETCH(QString, table);
    QFETCH(QString, proposal);
    QCOMPARE(ProposeNewName(table), proposal);
}

void TestForm4::memoryBudgetFromTheSettings_data()
{
    QTest::addColumn<QString>("stored"); // "<none>": never written
    QTest::addColumn<int>("budget");
    // Surrounding blanks are ignored; anything that is not a positive whole number, or no stored
    // value at all, falls back to 256.
    QTest::newRow("never written") << "<none>" << 256;
    QTest::newRow("a whole number") << " 64 " << 64;
    QTest::newRow("no number") << "lots" << 256;
    QTest::newRow("not positive") << "-5" << 256;
}

void TestForm4::memoryBudgetFromTheSettings()
{
    QFETCH(QString, stored);
    QFETCH(int, budget);
    if (stored != "<none>")
        WriteSetting(kSettingsApplication, kSettingsSection, "MemoryBudgetMB", stored);
    QCOMPARE(MemoryBudgetMB(), budget);
}

void TestForm4::init()
{
    m_config = std::make_unique<TempConfig>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = m_dir->filePath("shop.db");
    // By (NAME, DEPT): (A,x) is rows 1 and 3, (B,y) rows 2 and 5, (C,x) row 4 and (A,z) row 6. By
    // NAME alone: A is 1, 3, 6, B is 2, 5, C is 4. By DEPT alone: x is 1, 3, 4, y is 2, 5, z is 6.
    // The expected IDs in the tests follow from these groups.
    MakeSqliteFile(m_db, {"CREATE TABLE EMP (ID INTEGER, NAME TEXT, DEPT TEXT)",
                          "INSERT INTO EMP VALUES (1, 'A', 'x'), (2, 'B', 'y'), (3, 'A', 'x'), (4, 'C', 'x'), "
                          "(5, 'B', 'y'), (6, 'A', 'z')",
                          "CREATE TABLE DEPT (CODE TEXT)", "INSERT INTO DEPT VALUES ('x'), ('y')"});
    // With the SID stored, start() can go on to the table page at once, which goToNewTablePage
    // relies on.
    WriteSetting(kSettingsApplication, kSettingsSection, "OracleSID", SqliteSid(m_db));
    WizardOptions options = QuietWizardOptions(m_dir->path());
    options.endProgram = [this] { ++m_ended; };
    m_ended = 0;
    m_wizard = std::make_unique<Wizard>(options);
}

void TestForm4::cleanup()
{
    m_wizard.reset();
    m_dir.reset();
    m_config.reset();
}

// QVERIFY cannot be used in a function that returns a reference, so a missing page is only warned
// about and the caller's own checks then fail.
Form4& TestForm4::goToNewTablePage(const QString& table, const QStringList& columns)
{
    m_wizard->start();
    Form2& tables = m_wizard->form2();
    // value(0) gives a null item when the name is not listed.
    tables.List1->setCurrentItem(tables.List1->findItems(table, Qt::MatchExactly).value(0));
    tables.PushButton3->click();
    Form3& columnPage = m_wizard->form3();
    for (const QString& column : columns) {
        columnPage.List1->setCurrentItem(columnPage.List1->findItems(column, Qt::MatchExactly).value(0));
        // PushButton5 moves the current column into the chosen list, List2.
        columnPage.PushButton5->click();
    }
    columnPage.PushButton3->click();
    Form4& page = m_wizard->form4();
    if (!page.isVisible())
        qWarning("the new-table page is not shown");
    return page;
}

void TestForm4::finishBuildsTheTableThenExitEnds()
{
    RecordingMessages messages;
    Form4& page = goToNewTablePage("EMP", {"NAME", "DEPT"});
    QCOMPARE(page.Text1->text(), QString("EMP2"));
    QCOMPARE(page.state(), Form4::State::Ready);
    page.PushButton4->click();
    QCOMPARE(messages.texts(), QStringList{kDone});
    QCOMPARE(page.state(), Form4::State::Done);
    QCOMPARE(page.PushButton4->text(), QString("Exit"));
    QCOMPARE(page.MousePointer(), int(Page::DefaultPointer));
    // The first row of each (NAME, DEPT) group is kept: 1, 2, 4 and 6. Rows 3 and 5 repeat rows 1
    // and 2, while EMP itself keeps all six rows.
    QCOMPARE(QuerySqliteFile(m_db, "SELECT ID FROM EMP2"), (QStringList{"1", "2", "4", "6"}));
    QCOMPARE(QuerySqliteFile(m_db, "SELECT COUNT(*) FROM EMP"), QStringList{"6"});
    // The grid shows the new table, without the temporary column; the counts are on the page.
    QAbstractItemModel* grid = page.DataGrid1->model();
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->columnCount(), 3);
    QCOMPARE(page.StatusLabel->text(), QString("6 rows: 2 removed, 4 kept"));
    QVERIFY2(page.StatusLabel->toolTip().contains("Rows read: 6; duplicates removed: 2; rows kept: 4."),
             qPrintable(page.StatusLabel->toolTip()));
    // One run per start: nothing but "Exit" and "< Back" from here on.
    QVERIFY(!page.PreviewButton->isEnabled() && !page.OptionsButton->isEnabled() && !page.Text1->isEnabled());
    QVERIFY(page.PushButton2->isEnabled());

    // "Exit" ends the program without any further database work.
    const QStringList tablesBefore = QuerySqliteFile(m_db, "SELECT name FROM sqlite_master ORDER BY name");
    // The same button, now reading Exit, calls endProgram once and neither changes the tables nor
    // shows another message.
    page.PushButton4->click();
    QCOMPARE(m_ended, 1);
    QCOMPARE(QuerySqliteFile(m_db, "SELECT name FROM sqlite_master ORDER BY name"), tablesBefore);
    QCOMPARE(messages.entries.size(), 1);
}

// Going back and choosing DEPT leaves the proposed name EMP2: the proposal is made only on the
// first arrival.
void TestForm4::proposalIsMadeOnce()
{
    Form4& page = goToNewTablePage("EMP", {"NAME"});
    QCOMPARE(page.Text1->text(), QString("EMP2"));
    page.PushButton2->click();              // back to the column page
    m_wizard->form3().PushButton2->click(); // back to the table page
    Form2& tables = m_wizard->form2();
    tables.List1->setCurrentItem(tables.List1->findItems("DEPT", Qt::MatchExactly).value(0));
    tables.PushButton3->click();
    m_wizard->form3().PushButton3->click();
    QVERIFY(page.isVisible());
    QCOMPARE(m_wizard->SelectedTable(), QString("DEPT"));
    QCOMPARE(page.Text1->text(), QString("EMP2"));
}

// Each name is refused with one Information message before anything is written: empty, the source
// table's own name, or one holding a double quote.
void TestForm4::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("the chosen table itself") << "EMP";
    QTest::newRow("double quote") << "EMP\"2";
}

void TestForm4::refusedNames()
{
    QFETCH(QString, name);
    RecordingMessages messages;
    Form4& page = goToNewTablePage("EMP", {"NAME"});
    const QStringList tablesBefore = QuerySqliteFile(m_db, "SELECT name FROM sqlite_master ORDER BY name");
    page.Text1->setText(name);
    page.PushButton4->click();
    QCOMPARE(kinds(messages), QList<RecordingMessages::Kind>{RecordingMessages::Kind::Information});
    QVERIFY(!messages.texts().contains(kDone));
    QCOMPARE(page.state(), Form4::State::Ready);
    QCOMPARE(page.PushButton4->text(), QString("Finish"));
    QCOMPARE(QuerySqliteFile(m_db, "SELECT name FROM sqlite_master ORDER BY name"), tablesBefore);
    QCOMPARE(QuerySqliteFile(m_db, "SELECT COUNT(*) FROM EMP"), QStringList{"6"});
}

void TestForm4::existingTableIsReplacedOnlyAfterYes()
{
    RecordingMessages messages;
    Form4& page = goToNewTablePage("EMP", {"DEPT"});
    page.Text1->setText("DEPT");
    // Replacing an existing table needs a confirmation; answering no leaves DEPT as it was and the
    // page Ready for another try.
    messages.confirmAnswer = false;
    page.PushButton4->click();
    QCOMPARE(kinds(messages), QList<RecordingMessages::Kind>{RecordingMessages::Kind::Confirmation});
    QVERIFY(messages.entries[0].text.contains("DEPT"));
    QCOMPARE(QuerySqliteFile(m_db, "SELECT CODE FROM DEPT"), (QStringList{"x", "y"}));
    QCOMPARE(page.state(), Form4::State::Ready);

    messages.entries.clear();
    messages.confirmAnswer = true;
    page.PushButton4->click();
    QCOMPARE(messages.texts().last(), kDone);
    // After yes, DEPT holds EMP's first row for each DEPT value: x gives 1, y gives 2, z gives 6.
    QCOMPARE(QuerySqliteFile(m_db, "SELECT ID FROM DEPT"), (QStringList{"1", "2", "6"}));
}

void TestForm4::failedRunIsNeitherDoneNorExit()
{
    RecordingMessages messages;
    Form4& page = goToNewTablePage("EMP", {"NAME"});
    // A view of the new name: no table to replace, and the copy cannot take the name.
    MakeSqliteFile(m_db, {"CREATE VIEW EMP2 AS SELECT 'mine' AS KEEP"});
    page.PushButton4->click();
    QVERIFY(!messages.texts().contains(kDone));
    // The copy's failure at step 154 comes as an error report; a plain message then says the table
    // was not made, and the page is back to Ready with Finish enabled.
    QCOMPARE(messages.entries.first().kind, RecordingMessages::Kind::ErrorReport);
    QVERIFY2(messages.entries.first().text.contains("in Verallix11/7/2013.Form4.PushButton4_Click at line 154"),
             qPrintable(messages.entries.first().text));
    QCOMPARE(messages.entries.last().kind, RecordingMessages::Kind::Information);
    QVERIFY(messages.entries.last().text.contains("was not made"));
    QCOMPARE(page.PushButton4->text(), QString("Finish"));
    QCOMPARE(page.state(), Form4::State::Ready);
    QVERIFY(page.PushButton4->isEnabled());
    QCOMPARE(page.MousePointer(), int(Page::DefaultPointer));
    // The view already under the new name is left as it was.
    QCOMPARE(QuerySqliteFile(m_db, "SELECT * FROM EMP2"), QStringList{"mine"});
}

void TestForm4::backFromDoneAndForwardAgainKeepsDone()
{
    RecordingMessages messages;
    Form4& page = goToNewTablePage("EMP", {"NAME"});
    page.PushButton4->click();
    QCOMPARE(page.state(), Form4::State::Done);
    // Back from Done keeps the column choice: NAME stays chosen, and ID and DEPT stay offered.
    page.PushButton2->click();
    Form3& columnPage = m_wizard->form3();
    QVERIFY(columnPage.isVisible());
    QVERIFY(!page.isVisible());
    QCOMPARE(columnPage.List2->count(), 1);
    QCOMPARE(columnPage.List2->item(0)->text(), QString("NAME"));
    QCOMPARE(columnPage.List1->count(), 2); // ID and DEPT only
    // Coming forward again runs nothing: the button still reads Exit and the grid still shows the
    // 3 rows already made.
    columnPage.PushButton3->click();
    QVERIFY(page.isVisible());
    QCOMPARE(page.PushButton4->text(), QString("Exit"));
    QCOMPARE(page.DataGrid1->model()->rowCount(), 3);
}

void TestForm4::secondTryReplacesATableMadeSinceTheList()
{
    RecordingMessages messages;
    Form4& page = goToNewTablePage("EMP", {"NAME"});
    // Left by a run that was killed, after the table list was read.
    MakeSqliteFile(m_db,
                   {"CREATE TABLE EMP2 (ID INTEGER, NAME TEXT, DEPT TEXT)", "INSERT INTO EMP2 VALUES (1,'A','x')"});
    // A table made after the list was read still asks for confirmation before it is replaced;
    // after yes it holds the NAME groups' first rows 1, 2 and 4.
    messages.confirmAnswer = true;
    page.PushButton4->click();
    QCOMPARE(messages.entries.first().kind, RecordingMessages::Kind::Confirmation);
    QCOMPARE(messages.texts().last(), kDone);
    QCOMPARE(QuerySqliteFile(m_db, "SELECT ID FROM EMP2"), (QStringList{"1", "2", "4"}));
}

void TestForm4::cancelDuringARun_data()
{
    QTest::addColumn<bool>("byClosing"); // else by the button
    QTest::newRow("the Cancel button") << false;
    QTest::newRow("closing the window and confirming") << true;
}

void TestForm4::cancelDuringARun()
{
    QFETCH(bool, byClosing);
    // 300000 rows whose K values run from k0 to k999, so the run has many rows to work through
    // while the window's events are handled.
    MakeSqliteFile(m_db, {"CREATE TABLE BIG (N INTEGER, K TEXT)",
                          "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 300000) "
                          "INSERT INTO BIG SELECT n, 'k' || (n % 1000) FROM c"});
    RecordingMessages messages;
    messages.confirmAnswer = true;
    Form4& page = goToNewTablePage("BIG", {"K"});
    int turns = 0; // the window's own events, handled while the run works
    bool controlsRight = false;
    QTimer poke;
    poke.setInterval(0);
    // A zero-interval timer fires whenever the run lets events through. turns is counted only
    // while the state is Running, and only the first such tick checks the controls and cancels.
    connect(&poke, &QTimer::timeout, this, [&] {
        if (page.state() != Form4::State::Running || turns++ > 0)
            return;
        controlsRight = page.PushButton4->text() == "Cancel" && page.PushButton4->isEnabled() &&
                        !page.PushButton2->isEnabled() && !page.Text1->isEnabled();
        // Closing is confirmed through confirmAnswer and ends the program, which the check on
        // m_ended below expects.
        if (byClosing)
            page.close();
        else
            page.PushButton4->click();
    });
    poke.start();
    // The click returns only after the run has ended, so the timer's ticks all happen inside it.
    page.PushButton4->click();
    poke.stop();
    QVERIFY(turns > 0);
    QVERIFY(controlsRight);
    QVERIFY(!messages.texts().contains(kDone));
    QCOMPARE(page.StatusLabel->text(), QString("Cancelled: nothing was made."));
    QCOMPARE(m_ended, byClosing ? 1 : 0);
    // Nothing named BIG2 is left after a cancel, whether by the button or by closing.
    QCOMPARE(QuerySqliteFile(m_db, "SELECT count(*) FROM sqlite_master WHERE name = 'BIG2'"), QStringList{"0"});
    if (byClosing)
        return;
    // A second try goes through.
    QCOMPARE(page.PushButton4->text(), QString("Finish"));
    page.PushButton4->click();
    QCOMPARE(messages.texts().last(), kDone);
    // One row per distinct K value: 300000 rows fall into 1000 groups.
    QCOMPARE(QuerySqliteFile(m_db, "SELECT COUNT(*) FROM BIG2"), QStringList{"1000"});
}

// Options chosen in the dialog are remembered, the preview writes nothing and shows what "Finish" then does.
void TestForm4::optionsAreRememberedPreviewedAndRun()
{
    RecordingMessages messages;
    Form4& page = goToNewTablePage("EMP", {"NAME", "DEPT"});
    // The Options click opens a modal dialog and does not return until it closes. A zero-time
    // single shot, fired inside the dialog's event loop, therefore finds it as the active modal
    // widget and fills it in.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->OrderBy->count(), 4); // the table's order, then each column
        dialog->KeepLast->setChecked(true);
        dialog->KeepRemoved->setChecked(true);
        dialog->RemovedTo->setText("EMP_GONE");
        dialog->KeepDefinition->setChecked(true);
        dialog->accept();
    });
    page.OptionsButton->click();
    // The chosen options are summed up in the status line's tip and stored, as StoredRunOptions
    // reads back.
    QCOMPARE(page.StatusLabel->toolTip(), QString("Options: keep last, removed rows to EMP_GONE, keep the definition"));
    QCOMPARE(StoredRunOptions().keep, KeepRow::Last);
    QVERIFY(StoredRunOptions().keepDefinition);

    const QStringList before = QuerySqliteFile(m_db, "SELECT name FROM sqlite_master ORDER BY name");
    page.PreviewButton->click();
    // The preview reads the 6 rows and counts 2 repeats, from groups (A,x) and (B,y), without
    // writing anything.
    QCOMPARE(page.StatusLabel->toolTip(),
             QString("Rows read: 6; duplicates that would be removed: 2 (groups: 2); rows that would be kept: 4. "
                     "Nothing was written."));
    // The key columns come first, wide enough for their values, which are also the cells' tips.
    QHeaderView* header = page.DataGrid1->horizontalHeader();
    QCOMPARE(header->visualIndex(2), 1);                 // NAME
    QCOMPARE(header->visualIndex(3), 2);                 // DEPT
    const int keyWidth = page.DataGrid1->columnWidth(2); // already sized to its contents
    page.DataGrid1->resizeColumnToContents(2);
    QCOMPARE(page.DataGrid1->columnWidth(2), keyWidth);
    QCOMPARE(page.DataGrid1->model()->index(0, 2).data(Qt::ToolTipRole).toString(), QString("A"));
    QCOMPARE(page.DataGrid1->model()->rowCount(), 4); // each group's kept row, then its removed one
    // With KeepLast, group (A,x) keeps row 3 over row 1, so ID 3 leads the grid.
    QCOMPARE(page.DataGrid1->model()->index(0, 1).data().toString(), QString("3"));
    QCOMPARE(QuerySqliteFile(m_db, "SELECT name FROM sqlite_master ORDER BY name"), before);
    QCOMPARE(page.state(), Form4::State::Ready);

    page.PushButton4->click();
    QCOMPARE(messages.texts(), QStringList{kDone});
    // KeepLast keeps 3 and 5 over 1 and 2, which go to EMP_GONE.
    QCOMPARE(QuerySqliteFile(m_db, "SELECT ID FROM EMP2"), (QStringList{"3", "4", "5", "6"}));
    QCOMPARE(QuerySqliteFile(m_db, "SELECT ID FROM EMP_GONE"), (QStringList{"1", "2"}));
    QVERIFY2(page.StatusLabel->toolTip().endsWith("The removed rows are in EMP_GONE, with the same definition."),
             qPrintable(page.StatusLabel->toolTip()));
    // Both tables made with the chosen table's own statement.
    const QString made = "SELECT replace(sql, '\"', '') FROM sqlite_master WHERE name = ";
    const QString emp = QuerySqliteFile(m_db, made + "'EMP'").value(0);
    QCOMPARE(QuerySqliteFile(m_db, made + "'EMP2'").value(0).replace("EMP2", "EMP"), emp);
    QCOMPARE(QuerySqliteFile(m_db, made + "'EMP_GONE'").value(0).replace("EMP_GONE", "EMP"), emp);
}

// The run made the table, but the grid cannot read it (the file is gone by then): reported at 182, and no
// "Done." follows; the table is made, so "Finish" still becomes "Exit".
void TestForm4::aTableThatCannotBeShownIsNotDone()
{
    RecordingMessages messages;
    Form4& page = goToNewTablePage("EMP", {"NAME"});
    SqlLog log;
    // As the grid starts reading EMP2, the database file is moved away, so the read fails after
    // the table has been made.
    log.onLine = [&](const QString& line) {
        if (line.startsWith("SELECT * FROM \"main\".\"EMP2\"") && QFile::exists(m_db))
            QFile::rename(m_db, m_db + ".moved");
    };
    page.PushButton4->click();
    QVERIFY(!messages.texts().contains(kDone));
    QCOMPARE(kinds(messages), (QList<RecordingMessages::Kind>{RecordingMessages::Kind::ErrorReport,
                                                              RecordingMessages::Kind::Information}));
    QVERIFY2(messages.entries[0].text.contains("PushButton4_Click at line 182"), qPrintable(messages.entries[0].text));
    QCOMPARE(messages.entries[1].text,
             QString("The new table EMP2 was made with 3 rows, but it cannot be shown here."));
    QCOMPARE(page.PushButton4->text(), QString("Exit"));
}

void TestForm4::refusalsAndPreviewFailuresArePlainMessages_data()
{
    QTest::addColumn<QString>("orderBy");   // remembered from another table, or empty
    QTest::addColumn<bool>("fileGone");     // the database went away after the pages were filled
    QTest::addColumn<QString>("statusHas"); // what the line below the name says before anything runs
    QTest::addColumn<QString>("says");      // the one plain message of Preview and of Finish
    QTest::newRow("an order column the table does not have")
        << "SIGNED_UP" << false << "first by SIGNED_UP (not applicable"
        << "no column named SIGNED_UP";
    QTest::newRow("a preview that fails") << "" << true << ""
                                          << "The preview did not finish";
}

// Preview's failures are its own, never an error report of "Finish"; what does not fit the chosen table is
// said before anything runs.
void TestForm4::refusalsAndPreviewFailuresArePlainMessages()
{
    QFETCH(QString, orderBy);
    QFETCH(bool, fileGone);
    QFETCH(QString, statusHas);
    QFETCH(QString, says);
    // An order column remembered from another table, stored before the pages are filled.
    if (!orderBy.isEmpty())
        WriteSetting(kSettingsApplication, kSettingsSection, "OrderBy", orderBy);
    RecordingMessages messages;
    Form4& page = goToNewTablePage("EMP", {"NAME"});
    QVERIFY2(page.StatusLabel->text().contains(statusHas), qPrintable(page.StatusLabel->text()));
    // Moved only after the pages were filled, so only the preview meets the missing file.
    if (fileGone)
        QFile::rename(m_db, m_db + ".gone");
    page.PreviewButton->click();
    QCOMPARE(kinds(messages), QList<RecordingMessages::Kind>{RecordingMessages::Kind::Information});
    QVERIFY2(messages.entries[0].text.contains(says), qPrintable(messages.entries[0].text));
    QCOMPARE(page.state(), Form4::State::Ready);
    if (fileGone)
        return;
    // Finish refuses the same order column with one plain message and makes no EMP2.
    messages.entries.clear();
    page.PushButton4->click();
    QCOMPARE(kinds(messages), QList<RecordingMessages::Kind>{RecordingMessages::Kind::Information});
    QVERIFY2(messages.entries[0].text.contains(says), qPrintable(messages.entries[0].text));
    QCOMPARE(QuerySqliteFile(m_db, "SELECT count(*) FROM sqlite_master WHERE name = 'EMP2'"), QStringList{"0"});
}

void TestForm4::statusLineShowsItsWholeSentence_data()
{
    QTest::addColumn<QString>("brief");
    QTest::addColumn<QString>("has"); // a part the line must show
    DedupOptions options;
    options.rule = {.ignoreCase = true, .trim = true, .nullDistinct = true};
    options.keep = KeepRow::Last;
    options.orderBy = "SIGNED_UP";
    QTest::newRow("every matching option, the last by a column") << BriefOptions(options, {}) << "by SIGNED_UP";
    options = DedupOptions();
    options.keep = KeepRow::None;
    options.removedTo = "CUSTOMERS_REMOVED";
    QTest::newRow("none of a repeated group, the removed rows kept")
        << BriefOptions(options, {}) << "CUSTOMERS_REMOVED";
    DedupRequest request;
    request.newName = "CUSTOMERS_CLEAN";
    request.options.removedTo = "EMP_GONE";
    DedupResult result;
    result.completed = result.finished = result.removedTableMade = true;
    result.rowsRead = 10'000'000;
    result.duplicatesRemoved = 1'234'567;
    result.groupsWithRepeats = 987'654;
    // 10,000,000 rows read less 1,234,567 removed leaves 8,765,433 kept.
    QTest::newRow("a run of ten million rows") << BriefOutcome(request, result) << "8,765,433 kept";
    request.options.dryRun = true;
    // The same counts, as a preview, say the rows "stay" instead of being kept.
    QTest::newRow("a preview of ten million rows") << BriefOutcome(request, result) << "8,765,433 stay";
    request.options.dryRun = false;
    result = DedupResult();
    result.tableMade = true;
    // A run that made its table but did not complete names that table as incomplete.
    QTest::newRow("an unfinished table") << BriefOutcome(request, result) << "CUSTOMERS_CLEAN is incomplete";
    DedupProgress progress;
    progress.stage = DedupStage::ReadingKeys;
    progress.rowsRead = 9'999'999;
    progress.rowsTotal = 10'000'000;
    // The second argument is the number of seconds shown in parentheses.
    QTest::newRow("reading, after minutes") << BriefProgress(progress, 754) << "(754 s)";
    progress.lockWaitMs = 45'000;
    QTest::newRow("waiting for a lock, with its seconds") << BriefProgress(progress, 45) << "(45 s)";
}

// Measured at the page's fixed size: the line shows every word it is given.
void TestForm4::statusLineShowsItsWholeSentence()
{
    QFETCH(QString, brief);
    QFETCH(QString, has);
    QVERIFY(brief.contains(has));
    // The page is measured without starting the wizard; only its fixed size matters.
    Form4& page = m_wizard->form4();
    const QRect before = page.StatusLabel->geometry();
    ShowOnStatusLine(page.StatusLabel, brief, "the full sentence");
    QCOMPARE(page.StatusLabel->text(), brief);
    const QRect room = page.StatusLabel->contentsRect();
    const int flags = page.StatusLabel->wordWrap() ? Qt::TextWordWrap : 0;
    // The allowed height of 10000 lets the measurement give the whole wrapped height, which must
    // then fit the label's contents; wrapping is measured only if the label wraps.
    const QRect needed =
        QFontMetrics(page.StatusLabel->font()).boundingRect(QRect(QPoint(), QSize(room.width(), 10000)), flags, brief);
    QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(), qPrintable(brief));
    // The label keeps its geometry: the text must fit the label, not make the label grow.
    QCOMPARE(page.StatusLabel->geometry(), before);
    QCOMPARE(page.StatusLabel->toolTip(), QString("the full sentence"));
}

QTEST_MAIN(TestForm4)
#include "tst_form4.moc"
