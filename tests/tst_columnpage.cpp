/*
 * Tests the wizard's column-choosing page. It covers moving columns between the available list
 * (List1) and the chosen list (List2), the enabled state of the four move buttons and "Next >",
 * and the hand-over from the table page, which fills the available list and a preview grid from a
 * SQLite file. init() gives each test a fresh temporary settings store and directory. Tests that
 * need the real start-up path call startOn(), while others build a Wizard and fill the lists by
 * hand. Shown messages are collected by a RecordingMessages object made in each test, and
 * error-report location tags are compared against expected handler labels and line numbers.
 */
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "core/errortrap.h"
#include "core/settingsstore.h"
#include "db/dbresultset.h"
#include "db/resultmodel.h"
#include "pages/columnpopulation.h"
#include "pages/form1.h"
#include "pages/form2.h"
#include "pages/form3.h"
#include "pages/form4.h"
#include "pages/listroutines.h"
#include "shell/wizard.h"
#include "testsupport.h"

namespace {

// ">", ">>", "<", "<<", "Next >" as 1 (enabled) or 0.
QString buttonStates(const Form3& page)
{
    // The characters follow a fixed button order: PushButton5, 6, 7, 8, then 3. So "11000" means >
    // and >> are enabled while <, << and "Next >" are disabled.
    QString states;
    for (const QPushButton* b :
         {page.PushButton5, page.PushButton6, page.PushButton7, page.PushButton8, page.PushButton3})
        states += b->isEnabled() ? u'1' : u'0';
    return states;
}

// The "tag at line N" part of every error report, in the order shown.
QStringList reportedLines(const RecordingMessages& messages)
{
    // Captures the tag between a CRLF and two CRs. A report without that exact framing yields an
    // empty capture, which then fails the comparison with atLines(). The expression is static so
    // it is compiled once.
    static const QRegularExpression where(QStringLiteral("\r\n(in Verallix11/7/2013\\.\\S+ at line \\d+)\r\r"));
    QStringList lines;
    for (const auto& entry : messages.entries) {
        // Only error reports count; plain prompts such as "Please select a table" are skipped.
        if (entry.kind == RecordingMessages::Kind::ErrorReport)
            lines << where.match(entry.text).captured(1);
    }
    return lines;
}

QStringList atLines(const QString& handlerTag, const QList<int>& numbers)
{
    QStringList lines;
    for (int n : numbers)
        lines << QStringLiteral("in Verallix11/7/2013.%1 at line %2").arg(handlerTag).arg(n);
    return lines;
}

// Also notes the table page's pointer whenever an error report is shown.
class PointerAtReports : public RecordingMessages
{
public:
    // Must be set before the first report arrives; calling an empty std::function throws
    // std::bad_function_call.
    std::function<int()> pointer;
    QList<int> seen;
    void reportError(QWidget* parent, const QString& text) override
    {
        // Read before forwarding, so the value recorded is the pointer at the moment the report is
        // raised.
        seen << pointer();
        RecordingMessages::reportError(parent, text);
    }
};

} // namespace

class TestColumnPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void moveButtons_data();
    void moveButtons();
    void doubleClickMovesWithoutAsking();
    void selectedColumns_data();
    void selectedColumns();
    void fromStartUpToTheColumnPage();
    void emptyTableListAsksForATable();
    void failingPopulationIsReportedUnderTheCallersLabels_data();
    void failingPopulationIsReportedUnderTheCallersLabels();
    void newTablePageLabelsAndItsStepBeforeRemoval();
    void largeTableIsPreviewedWithoutReadingEveryRow();
    void awkwardTableNames_data();
    void awkwardTableNames();

private:
    WizardOptions options();
    void startOn(const QStringList& statements);
    void hideAll();
    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Wizard> m_wizard;
    QString m_db;
};

WizardOptions TestColumnPage::options()
{
    // Points the wizard at the "program" folder inside the temporary directory; init() creates
    // that folder first.
    return QuietWizardOptions(m_dir->filePath("program"));
}

void TestColumnPage::init()
{
    m_config = std::make_unique<TempConfig>();
    m_dir = std::make_unique<QTemporaryDir>();
    // The folder must exist before any wizard is built from options().
    QDir().mkpath(m_dir->filePath("program"));
    // Only a path here; startOn() creates the file.
    m_db = m_dir->filePath("shop.db");
}

void TestColumnPage::cleanup()
{
    // Hides every top-level window, including pages not reached through m_wizard, so none stays
    // shown into the next test. The wizard is then destroyed before the directory holding its
    // SQLite file is removed.
    hideAll();
    m_wizard.reset();
    m_dir.reset();
    m_config.reset();
}

void TestColumnPage::hideAll()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        w->hide();
}

// Stored settings that connect to a fresh SQLite file: start-up opens on the table page.
void TestColumnPage::startOn(const QStringList& statements)
{
    // The order matters: the file and the stored connection setting must exist before start()
    // reads them.
    MakeSqliteFile(m_db, statements);
    WriteSetting(kSettingsApplication, kSettingsSection, "OracleSID", SqliteSid(m_db));
    m_wizard = std::make_unique<Wizard>(options());
    m_wizard->start();
    // A failing QVERIFY here returns only from startOn(), not from the calling test, which carries
    // on.
    QVERIFY(m_wizard->form2().isVisible());
}

void TestColumnPage::moveButtons_data()
{
    QTest::addColumn<QStringList>("list1");
    QTest::addColumn<QStringList>("list2");
    QTest::addColumn<int>("selected1");
    QTest::addColumn<int>("selected2");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("after1");
    QTest::addColumn<QStringList>("after2");
    QTest::addColumn<int>("selectedAfter2");
    QTest::addColumn<QString>("states");
    QTest::addColumn<QStringList>("messages");

    // Rows with an empty messages column expect no prompt; rows using ask expect exactly that one
    // prompt text.
    const QStringList none;
    const QStringList ask{"Please select a field first."};
    // Row 1 of A,B,C is B. It leaves the available list as A,C and becomes the only chosen column,
    // with both lists still non-empty, so all five buttons stay enabled.
    QTest::newRow("> moves the selected column to the end of the chosen ones")
        << QStringList{"A", "B", "C"} << none << 1 << -1 << ">" << QStringList{"A", "C"} << QStringList{"B"} << -1
        << "11111" << none;
    QTest::newRow("> leaves the chosen list's selection alone")
        << QStringList{"A", "B"} << QStringList{"X"} << 0 << 0 << ">" << QStringList{"B"} << QStringList{"X", "A"} << 0
        << "11111" << none;
    // The available list ends empty, so > and >> turn off, giving "00111".
    QTest::newRow("> of the last available column disables > and >>")
        << QStringList{"A"} << none << 0 << -1 << ">" << none << QStringList{"A"} << -1 << "00111" << none;
    QTest::newRow(">> appends every column after the chosen ones")
        << QStringList{"A", "B"} << QStringList{"X"} << -1 << -1 << ">>" << none << QStringList{"X", "A", "B"} << -1
        << "00111" << none;
    // Row 0 of the chosen list is B. It is appended after A,C rather than put back between them.
    QTest::newRow("< puts the column back at the end, not at its old place")
        << QStringList{"A", "C"} << QStringList{"B", "D"} << -1 << 0 << "<" << QStringList{"A", "C", "B"}
        << QStringList{"D"} << -1 << "11111" << none;
    QTest::newRow("<< of everything disables <, << and Next >")
        << QStringList{"A"} << QStringList{"B", "C"} << -1 << -1 << "<<" << QStringList{"A", "B", "C"} << none << -1
        << "11000" << none;
    // In the prompting rows the lists and the forced-on buttons stay exactly as they were set.
    QTest::newRow("> without a selection asks for a field")
        << QStringList{"A", "B"} << none << -1 << -1 << ">" << QStringList{"A", "B"} << none << -1 << "11111" << ask;
    QTest::newRow("< without a selection asks for a field")
        << QStringList{"A"} << QStringList{"B"} << -1 << -1 << "<" << QStringList{"A"} << QStringList{"B"} << -1
        << "11111" << ask;
    QTest::newRow("> with nothing left to choose asks for a field")
        << none << QStringList{"A"} << -1 << -1 << ">" << none << QStringList{"A"} << -1 << "11111" << ask;
    // Even with nothing to move, >> recomputes the buttons from the empty available list, giving
    // "00111".
    QTest::newRow(">> of an empty list moves nothing but refreshes the buttons")
        << none << QStringList{"A"} << -1 << -1 << ">>" << none << QStringList{"A"} << -1 << "00111" << none;
}

void TestColumnPage::moveButtons()
{
    QFETCH(QStringList, list1);
    QFETCH(QStringList, list2);
    QFETCH(int, selected1);
    QFETCH(int, selected2);
    QFETCH(QString, button);
    QFETCH(QStringList, after1);
    QFETCH(QStringList, after2);
    QFETCH(int, selectedAfter2);
    QFETCH(QString, states);
    QFETCH(QStringList, messages);

    RecordingMessages recorded;
    Wizard wizard(options());
    Form3& page = wizard.form3();
    page.List1->addItems(list1);
    page.List2->addItems(list2);
    page.List1->setCurrentRow(selected1);
    page.List2->setCurrentRow(selected2);
    // Every button starts enabled, as after a population that found every column already chosen.
    for (QPushButton* b : {page.PushButton5, page.PushButton6, page.PushButton7, page.PushButton8, page.PushButton3})
        b->setEnabled(true);

    // Only the four move buttons are keyed. value() of any other label returns nullptr, so every
    // row must use one of these four.
    const QHash<QString, QPushButton*> buttons{
        {">", page.PushButton5}, {">>", page.PushButton6}, {"<", page.PushButton7}, {"<<", page.PushButton8}};
    buttons.value(button)->click();

    QCOMPARE(ItemsOf(page.List1), after1);
    QCOMPARE(ItemsOf(page.List2), after2);
    // Selections are checked only after a real move. A move leaves the available list unselected
    // and keeps the chosen list's selection where it was.
    if (messages.isEmpty()) {
        QCOMPARE(SelectedRow(page.List1), -1);
        QCOMPARE(SelectedRow(page.List2), selectedAfter2);
    }
    QCOMPARE(buttonStates(page), states);
    QCOMPARE(recorded.texts(), messages);
}

void TestColumnPage::doubleClickMovesWithoutAsking()
{
    RecordingMessages recorded;
    Wizard wizard(options());
    Form3& page = wizard.form3();
    page.List1->addItems({"A", "B"});
    page.List2->addItems({"X"});
    // With both lists non-empty the refresh enables every button.
    page.RefreshMoveButtons();
    QCOMPARE(buttonStates(page), QString("11111"));

    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The centre of row 1, item B, in viewport coordinates, as mouse events on a list view need.
    const QPoint onB = page.List1->visualItemRect(page.List1->item(1)).center();
    // A double-click begins with the click that selects the item.
    QTest::mouseClick(page.List1->viewport(), Qt::LeftButton, {}, onB);
    QTest::mouseDClick(page.List1->viewport(), Qt::LeftButton, {}, onB);
    QCOMPARE(ItemsOf(page.List1), QStringList{"A"});
    QCOMPARE(ItemsOf(page.List2), (QStringList{"X", "B"}));
    QCOMPARE(SelectedRow(page.List1), -1);

    // The slot is called directly: with X current it goes back to the end of the available list.
    page.List2->setCurrentRow(0);
    page.List2_DblClick();
    QCOMPARE(ItemsOf(page.List1), (QStringList{"A", "X"}));
    QCOMPARE(ItemsOf(page.List2), QStringList{"B"});

    // Without a selection a double-click is ignored, silently.
    page.List2->clearSelection();
    page.List2_DblClick();
    // Empties the available list so its double-click has nothing to move either.
    page.List1->clear();
    page.List1_DblClick();
    QCOMPARE(ItemsOf(page.List2), QStringList{"B"});
    // No entries at all proves the ignored double-clicks raised no prompt.
    QVERIFY(recorded.entries.isEmpty());
}

void TestColumnPage::selectedColumns_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("joined");
    QTest::newRow("one column, no separator") << QStringList{"ID"} << "ID";
    QTest::newRow("three columns in list order") << QStringList{"ID", "NAME", "CITY"} << "ID, NAME, CITY";
    // The join adds ", " without escaping, so SelectedColumns() can't tell "a, b" apart from two
    // names; chosenColumns() keeps the list form.
    QTest::newRow("a name holding the separator stays one name") << QStringList{"a, b", "c"} << "a, b, c";
}

void TestColumnPage::selectedColumns()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, joined);
    RecordingMessages recorded;
    Wizard wizard(options());
    Form3& page = wizard.form3();
    page.List2->addItems(chosen);
    page.RefreshMoveButtons();
    page.show();
    // "Next >" hands the chosen columns to the wizard and shows form4, while List2 keeps its
    // items.
    page.PushButton3->click();
    QCOMPARE(wizard.SelectedColumns(), joined);
    QCOMPARE(wizard.chosenColumns(), chosen);
    QVERIFY(wizard.form4().isVisible());
    QVERIFY(!page.isVisible());
    QCOMPARE(ItemsOf(page.List2), chosen);
    QVERIFY(recorded.entries.isEmpty());
}

void TestColumnPage::fromStartUpToTheColumnPage()
{
    RecordingMessages recorded;
    // shout is a generated column; the expected list shows it offered like the others, in
    // declaration order.
    startOn({"CREATE TABLE customers (zeta INTEGER, alpha TEXT, mid TEXT, shout TEXT AS (upper(alpha)))",
             "INSERT INTO customers VALUES (1, 'a', 'x'), (2, 'b', 'y')",
             "CREATE TABLE orders (alpha TEXT, total REAL)", "CREATE TABLE archive (x TEXT)"});
    Form2& tables = m_wizard->form2();
    // The connection page's "Next >" loads the table page a second time.
    tables.Form_Load();
    // Tables come in creation order, not sorted, and the first is selected.
    QCOMPARE(ItemsOf(tables.List1), (QStringList{"customers", "orders", "archive"}));
    QCOMPARE(SelectedRow(tables.List1), 0);

    tables.PushButton3->click();
    Form3& columns = m_wizard->form3();
    QVERIFY(columns.isVisible());
    QVERIFY(!tables.isVisible());
    // The pointer is back to the default once the column page is shown.
    QCOMPARE(tables.MousePointer(), int(Page::DefaultPointer));
    QCOMPARE(m_wizard->SelectedTable(), QString("customers"));
    QCOMPARE(ItemsOf(columns.List1), (QStringList{"zeta", "alpha", "mid", "shout"}));
    QCOMPARE(SelectedRow(columns.List1), 0);
    // Nothing is chosen yet, so only > and >> are enabled.
    QCOMPARE(buttonStates(columns), QString("11000"));
    QVERIFY(columns.DataGrid1->model() == columns.preview());
    QCOMPARE(columns.preview()->columnCount(), 4);
    QCOMPARE(columns.preview()->rowCount(), 2);
    // Row 1, column 1 is alpha of the second inserted row.
    QCOMPARE(columns.preview()->index(1, 1).data().toString(), QString("b"));

    // Choose alpha, go back, come again: alpha stays chosen and is not offered twice.
    columns.List1->setCurrentRow(1);
    columns.PushButton5->click();
    columns.PushButton2->click();
    QVERIFY(tables.isVisible());
    QVERIFY(!columns.isVisible());
    tables.PushButton3->click();
    // alpha is filtered out of the offered columns because it is already chosen.
    QCOMPARE(ItemsOf(columns.List1), (QStringList{"zeta", "mid", "shout"}));
    QCOMPARE(ItemsOf(columns.List2), QStringList{"alpha"});
    QCOMPARE(buttonStates(columns), QString("11111"));

    // Another table: the chosen list is kept and still filters what is offered.
    columns.PushButton2->click();
    tables.List1->setCurrentRow(1);
    tables.PushButton3->click();
    QCOMPARE(m_wizard->SelectedTable(), QString("orders"));
    // orders has alpha and total; alpha is already chosen, so only total is offered, and orders
    // has no rows to preview.
    QCOMPARE(ItemsOf(columns.List1), QStringList{"total"});
    QCOMPARE(ItemsOf(columns.List2), QStringList{"alpha"});
    QCOMPARE(columns.preview()->rowCount(), 0);

    // Everything chosen: the available list ends empty while > stays enabled, and > then asks for a field.
    columns.PushButton6->click();
    columns.PushButton2->click();
    tables.PushButton3->click();
    QVERIFY(columns.List1->count() == 0);
    QCOMPARE(buttonStates(columns), QString("11111"));
    columns.PushButton5->click();
    QCOMPARE(recorded.texts(), QStringList{"Please select a field first."});
}

void TestColumnPage::emptyTableListAsksForATable()
{
    RecordingMessages recorded;
    startOn({"PRAGMA user_version = 1"});
    Form2& tables = m_wizard->form2();
    QCOMPARE(tables.List1->count(), 0);
    tables.PushButton3->click();
    QCOMPARE(recorded.texts(), QStringList{"Please select a table"});
    QVERIFY(tables.isVisible());
    // The refusal happens before the column page is ever loaded.
    QVERIFY(!m_wizard->pageLoaded(WizardPage::Columns));
    QCOMPARE(tables.MousePointer(), int(Page::DefaultPointer));

    // "< Back" returns to the connection page.
    tables.PushButton2->click();
    QVERIFY(m_wizard->form1().isVisible());
    QVERIFY(!tables.isVisible());
}

void TestColumnPage::failingPopulationIsReportedUnderTheCallersLabels_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QList<int>>("lines");
    // A missing table: no rows to preview, and no columns to list.
    QTest::newRow("table gone since the list was read") << "ghost" << true << QList<int>{122, 124};
    // Refused before anything is sent; the end-of-rows test fails once and ends the loop.
    QTest::newRow("name with a double quote") << "say \"hi\"" << true << QList<int>{122, 124, 126, 128};
    QTest::newRow("connection fails") << "customers" << false << QList<int>{112, 122, 124, 126, 128};
}

void TestColumnPage::failingPopulationIsReportedUnderTheCallersLabels()
{
    QFETCH(QString, table);
    QFETCH(bool, connects);
    QFETCH(QList<int>, lines);
    PointerAtReports recorded;
    startOn({"CREATE TABLE customers (id INTEGER)"});
    Form2& tables = m_wizard->form2();
    // Set after startOn() so the table page exists, and before the click that may report.
    recorded.pointer = [&] { return tables.MousePointer(); };
    tables.List1->addItem(table);
    // The added name is appended and selected, whether or not such a table exists.
    tables.List1->setCurrentRow(tables.List1->count() - 1);
    // Pointing the connection page at another file makes the population's connection fail in that
    // row.
    if (!connects)
        m_wizard->form1().Text1->setText(SqliteSid(m_dir->filePath("missing.db")));

    tables.PushButton3->click();
    // Every report must carry the table page's handler label, in the order raised.
    QCOMPARE(reportedLines(recorded), atLines("Form2.PushButton3_Click", lines));
    // The hourglass shows while the column page is filled.
    QCOMPARE(recorded.seen, QList<int>(lines.size(), int(Page::Hourglass)));
    QCOMPARE(m_wizard->SelectedTable(), table);
    Form3& columns = m_wizard->form3();
    QVERIFY(columns.isVisible());
    QVERIFY(!tables.isVisible());
    QCOMPARE(columns.List1->count(), 0);
    // In every failing row the available list is empty and no button is enabled.
    QCOMPARE(buttonStates(columns), QString("00000"));
    // The grid may have no model at all, or an empty one.
    QVERIFY(columns.DataGrid1->model() == nullptr || columns.DataGrid1->model()->rowCount() == 0);
    QCOMPARE(tables.MousePointer(), int(Page::DefaultPointer));
}

// The new-table page's "< Back" numbers the population differently and shows the page before the chosen
// columns are taken out of the available ones.
void TestColumnPage::newTablePageLabelsAndItsStepBeforeRemoval()
{
    startOn({"CREATE TABLE customers (id INTEGER, email TEXT)"});
    Form3& page = m_wizard->form3();
    // email counts as already chosen before the population runs.
    page.List2->addItem("email");
    QStringList lines;
    // Instead of showing reports, the trap collects tag plus line number, so its labels can be
    // checked directly.
    ErrorTrap trap(LocationTag("Form4", "PushButton2_Click"),
                   [&](const QString&, const QString& tag, int line) { lines << tag + QString::number(line); });
    DbSession connection;
    DbResultSet preview;
    DbResultSet columns;
    QStringList offeredWhenShown;

    m_wizard->setSelectedTable("customers");
    // beforeRemoval runs once the available list is filled but before chosen columns are taken
    // out. That is why the captured list still holds email.
    PopulateColumnPage(*m_wizard, trap, kNewTablePageBackLabels, connection, preview, columns, {.beforeRemoval = [&] {
        page.show();
        offeredWhenShown = ItemsOf(page.List1);
    }});
    QCOMPARE(offeredWhenShown, (QStringList{"id", "email"}));
    QCOMPARE(ItemsOf(page.List1), QStringList{"id"});
    QVERIFY(lines.isEmpty());

    // A missing table with a fresh session but reused result sets.
    m_wizard->setSelectedTable("ghost");
    DbSession again;
    PopulateColumnPage(*m_wizard, trap, kNewTablePageBackLabels, again, preview, columns);
    // The new-table labels number the same failures 116 and 118, where the table page used 122 and
    // 124.
    QCOMPARE(lines, (QStringList{"in Verallix11/7/2013.Form4.PushButton2_Click 116",
                                 "in Verallix11/7/2013.Form4.PushButton2_Click 118"}));
}

void TestColumnPage::largeTableIsPreviewedWithoutReadingEveryRow()
{
    // Large enough that the preview's first fetch can't hold every row.
    constexpr int total = 20000;
    RecordingMessages recorded;
    startOn({"CREATE TABLE readings (id INTEGER, sensor TEXT)",
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO readings SELECT i, 'sensor ' || i FROM n")
                 .arg(total)});
    // Start-up has already loaded the table page, so no Form_Load() call is needed before "Next
    // >".
    m_wizard->form2().PushButton3->click();
    ResultModel* preview = m_wizard->form3().preview();
    QVERIFY(preview);
    QVERIFY(preview->rowCount() > 0);
    QVERIFY(preview->rowCount() < total);
    // Rows are fetched in batches; more remain after the first.
    QVERIFY(preview->canFetchMore());
    QCOMPARE(preview->index(0, 1).data().toString(), QString("sensor 1"));
    QVERIFY(recorded.entries.isEmpty());

    // Nothing the page keeps open may block a writer of the same file.
    {
        // A separate named connection, so no default connection is touched. The scope ends before
        // removeDatabase() so no QSqlDatabase for it is still alive.
        QSqlDatabase writer = QSqlDatabase::addDatabase("QSQLITE", "writer");
        writer.setDatabaseName(m_db);
        QVERIFY(writer.open());
        QSqlQuery insert(writer);
        QVERIFY2(insert.exec("INSERT INTO readings VALUES (0, 'late')"), qPrintable(insert.lastError().text()));
        // Fetching further rows after another connection's write must still succeed without error.
        preview->fetchMore();
        QVERIFY(preview->lastError().isEmpty());
    }
    QSqlDatabase::removeDatabase("writer");
}

void TestColumnPage::awkwardTableNames_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("apostrophe") << "O'Brien's orders";
    QTest::newRow("lower case") << "order_lines";
    QTest::newRow("mixed case with blanks") << "Order Lines 2";
}

void TestColumnPage::awkwardTableNames()
{
    QFETCH(QString, table);
    RecordingMessages recorded;
    QString quoted = table;
    // Doubles any double quote so the name stays one quoted SQL identifier.
    quoted.replace("\"", "\"\"");
    // The column name carries an apostrophe too, so quoting is tested for columns as well as
    // tables.
    startOn({QStringLiteral("CREATE TABLE \"%1\" (\"Item's No\" INTEGER, qty INTEGER)").arg(quoted),
             QStringLiteral("INSERT INTO \"%1\" VALUES (7, 1)").arg(quoted)});
    QCOMPARE(ItemsOf(m_wizard->form2().List1), QStringList{table});
    m_wizard->form2().PushButton3->click();
    // No prompt and no error report at all.
    QCOMPARE(recorded.texts(), QStringList{});
    Form3& columns = m_wizard->form3();
    QCOMPARE(ItemsOf(columns.List1), (QStringList{"Item's No", "qty"}));
    QCOMPARE(columns.preview()->rowCount(), 1);
    // The inserted 7 appears in the first preview column.
    QCOMPARE(columns.preview()->index(0, 0).data().toInt(), 7);
}

QTEST_MAIN(TestColumnPage)
#include "tst_columnpage.moc"
