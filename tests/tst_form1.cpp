/*
 * Tests the wizard's connection page. init stores a temporary configuration, makes a SQLite file
 * with two tables and starts a wizard on it whose endProgram only counts calls in m_ended, so
 * closing the window can be checked without ending the test. cleanup drops these in the reverse
 * order. Tests type a Data Source into Text1, click the page's buttons and check the recorded
 * messages, the mouse pointer, which page is shown, the SQL sent and the page's fixed layout.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "pages/form1.h"
#include "pages/form2.h"
#include "shell/messages.h"
#include "shell/wizard.h"
#include "testsupport.h"

class TestForm1 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void sidHelpTextByteForByte();
    void helpShowsTheSidHelpThenTheDataTypeNote();
    void testConnectionSaysWhetherTheFieldsConnect();
    void testConnectionFailureKeepsTheDriversReason();
    void nextWithFieldsThatDoNotConnectChangesNothing();
    void nextWithFieldsThatConnectShowsTheTablePage();
    void closingDuringTheTableListLoadSendsNothingMore();
    void layoutFollowsTheTwips();
    void errorReportIsShownOverTheSeam();

private:
    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Wizard> m_wizard;
    QString m_db;
    int m_ended = 0;
};

void TestForm1::init()
{
    m_config = std::make_unique<TempConfig>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = m_dir->filePath("shop.db");
    MakeSqliteFile(m_db, {"CREATE TABLE customers (id INTEGER)", "CREATE TABLE orders (id INTEGER)"});
    WizardOptions options = QuietWizardOptions(m_dir->path());
    options.endProgram = [this] { ++m_ended; };
    m_wizard = std::make_unique<Wizard>(options);
    m_wizard->start();
    QVERIFY(m_wizard->form1().isVisible());
}

void TestForm1::cleanup()
{
    // Reverse of init: the wizard is dropped before the directory that holds its database file is
    // removed.
    m_wizard.reset();
    m_dir.reset();
    m_config.reset();
}

void TestForm1::sidHelpTextByteForByte()
{
    RecordingMessages messages;
    m_wizard->form1().PushButton7->click();
    // Compared byte for byte, with a bare CR pair after the first sentence and CRLF everywhere
    // else.
    const QString expected =
        "This software works with Oracle 9i or higher.\r\r"
        "The SID is used to identify a particular database. The SID is usually defined in the TNSNAMES.ORA file. "
        "The TNSNAMES.ORA file found in my Oracle 9i folder looks like:\r\n\r\n"
        "ZEMA =\r\n"
        " (DESCRIPTION =\r\n"
        "   (ADDRESS_LIST =\r\n"
        "     (ADDRESS = (PROTOCOL = TCP)(HOST = 192.0.2.15)(PORT = 1521))\r\n"
        "   )\r\n"
        "   (CONNECT_DATA =\r\n"
        "     (SID = ZEMA)\r\n"
        "   )\r\n"
        " )\r\n\r\n"
        "Therefore, my SID would be ZEMA";
    QCOMPARE(messages.texts(), QStringList{expected});
    QCOMPARE(messages.entries[0].kind, RecordingMessages::Kind::Information);
    QCOMPARE(SidHelpText(), expected);
    // On screen: the first sentence, an empty line, then the explanation.
    QVERIFY(DisplayText(expected).startsWith("This software works with Oracle 9i or higher.\n\nThe SID"));
    // DisplayText turns the bare CR pair into two line feeds and each of the twelve CRLF pairs
    // into one, giving 14.
    QCOMPARE(DisplayText(expected).count('\n'), 14);
}

void TestForm1::helpShowsTheSidHelpThenTheDataTypeNote()
{
    RecordingMessages messages;
    m_wizard->form1().PushButton6->click();
    // Help shows the SID help first and then the note on data types, as two separate messages.
    QCOMPARE(messages.texts(), (QStringList{SidHelpText(), kDataTypeNote}));
    QCOMPARE(kDataTypeNote, QString("This software does not support the CLOB and NLOB data type in Oracle."));
}

void TestForm1::testConnectionSaysWhetherTheFieldsConnect()
{
    Form1& page = m_wizard->form1();
    page.Text1->setText(SqliteSid(m_db));
    RecordingMessages messages;
    int pointerWhileShown = -1;
    // Samples the pointer at the moment the message appears, showing that the hourglass is still
    // up then and is reset only afterwards.
    messages.onMessage = [&](const RecordingMessages::Entry&) { pointerWhileShown = page.MousePointer(); };
    page.PushButton5->click();
    QCOMPARE(messages.texts(), QStringList{"Connection successful."});
    QCOMPARE(pointerWhileShown, int(Page::Hourglass));
    QCOMPARE(page.MousePointer(), int(Page::DefaultPointer));
    QVERIFY(page.isVisible());
}

void TestForm1::testConnectionFailureKeepsTheDriversReason()
{
    Form1& page = m_wizard->form1();
    const QString missing = m_dir->filePath("typo.db");
    page.Text1->setText(SqliteSid(missing));
    RecordingMessages messages;
    page.PushButton5->click();
    QCOMPARE(messages.texts(), QStringList{"Could not connect. Please check with your administrator."});
    // The message text is fixed; the driver's own reason, here naming the missing file, goes into
    // the details.
    QVERIFY2(messages.entries[0].details.contains(missing), qPrintable(messages.entries[0].details));
    QCOMPARE(page.MousePointer(), int(Page::DefaultPointer));
    // Testing the connection must not create the SQLite file it could not open.
    QVERIFY(!QFile::exists(missing));

    // An Oracle SID on a machine without an Oracle client says so in the details.
    page.Text1->setText("ZEMA");
    // Cleared so that entry 0 belongs to the second attempt.
    messages.entries.clear();
    page.PushButton5->click();
    QCOMPARE(messages.texts(), QStringList{"Could not connect. Please check with your administrator."});
    QVERIFY(!messages.entries[0].details.isEmpty());
}

void TestForm1::nextWithFieldsThatDoNotConnectChangesNothing()
{
    Form1& page = m_wizard->form1();
    page.Text1->setText(SqliteSid(m_dir->filePath("missing.db")));
    RecordingMessages messages;
    page.PushButton3->click();
    // Next over fields that do not connect gives no message at all, keeps this page and never
    // loads the table page.
    QVERIFY(messages.entries.isEmpty());
    QVERIFY(page.isVisible());
    QVERIFY(!m_wizard->pageLoaded(WizardPage::Tables));
}

void TestForm1::nextWithFieldsThatConnectShowsTheTablePage()
{
    Form1& page = m_wizard->form1();
    page.Text1->setText(SqliteSid(m_db));
    RecordingMessages messages;
    page.PushButton3->click();
    QVERIFY(messages.entries.isEmpty());
    QVERIFY(!page.isVisible());
    QVERIFY(m_wizard->form2().isVisible());
    // Loaded twice (first show, then the reload): each table once.
    QCOMPARE(m_wizard->form2().List1->count(), 2);

    // Back on this page, pointing at another database and going on lists only its tables.
    const QString other = m_dir->filePath("other.db");
    MakeSqliteFile(other, {"CREATE TABLE invoices (n INTEGER)"});
    m_wizard->form2().hide();
    page.show();
    page.Text1->setText(SqliteSid(other));
    // The second Next reloads the list: the earlier database's tables are replaced, not added to.
    page.PushButton3->click();
    QCOMPARE(m_wizard->form2().List1->count(), 1);
    QCOMPARE(m_wizard->form2().List1->item(0)->text(), QString("invoices"));
    m_wizard->form2().hide();
}

void TestForm1::closingDuringTheTableListLoadSendsNothingMore()
{
    Form1& page = m_wizard->form1();
    page.Text1->setText(SqliteSid(m_db));
    SqlLog log;
    qsizetype sentBeforeClose = -1;
    // The window is closed just as the table list starts to be read.
    log.onLine = [&](const QString& line) {
        // The sentBeforeClose < 0 guard makes only the first table-list query close the page,
        // since this callback also sees every later line.
        if (sentBeforeClose < 0 && line.startsWith("SELECT name FROM sqlite_master")) {
            sentBeforeClose = log.lines.size();
            page.close();
        }
    };
    page.PushButton3->click();
    // Closing calls endProgram once, no SQL follows the table-list query, and the list stays
    // empty.
    QCOMPARE(m_ended, 1);
    QVERIFY(sentBeforeClose > 0);
    QCOMPARE(log.lines.mid(sentBeforeClose), QStringList{});
    QCOMPARE(m_wizard->form2().List1->count(), 0);
}

void TestForm1::layoutFollowsTheTwips()
{
    Form1& page = m_wizard->form1();
    // Exact pixel geometry, fonts, texts and echo mode of the page's controls.
    QCOMPARE(page.size(), QSize(536, 210));
    QCOMPARE(page.Text1->geometry(), QRect(88, 24, 369, 23));
    QCOMPARE(page.PushButton3->geometry(), QRect(8, 176, 520, 27));
    QCOMPARE(page.PushButton5->text(), QString("Test Connection"));
    QCOMPARE(page.Frame1->title(), QString("Oracle Login"));
    QCOMPARE(page.Text3->echoMode(), QLineEdit::Password);
    QVERIFY(page.Text3->styleSheet().contains("lineedit-password-character: 42"));
    QCOMPARE(page.PushButton3->font().pointSizeF(), 11.25);
    QVERIFY(page.Text1->font().bold());
    // The SID field's tip names every Data Source form it takes.
    for (const char* form : {"sqlite:/", "postgresql://[user@]host", "odbc:DSN=", "TNS alias"})
        QVERIFY2(page.Text1->toolTip().contains(form), qPrintable(page.Text1->toolTip()));
    // Tab order: SID, "?", user name, password, Test Connection, Help, Next.
    QList<QWidget*> order;
    QWidget* w = page.Text1;
    // Walks the focus chain from Text1, stepping over widgets that take no focus, and collects the
    // next seven that do.
    for (int i = 0; i < 7; ++i, w = w->nextInFocusChain()) {
        while (w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
        order << w;
    }
    QCOMPARE(order, (QList<QWidget*>{page.Text1, page.PushButton7, page.Text2, page.Text3, page.PushButton5,
                                     page.PushButton6, page.PushButton3}));
}

void TestForm1::errorReportIsShownOverTheSeam()
{
    RecordingMessages messages;
    // ReportOn routes the trap's reports to the page, where each appears as an ErrorReport message
    // whose text ComposeErrorReport builds.
    ErrorTrap trap(LocationTag("Form1", "PushButton3_Click"), ReportOn(&m_wizard->form1()));
    trap.step(104, [] { throw std::runtime_error("Window could not be hidden"); });
    QCOMPARE(messages.entries.size(), 1);
    QCOMPARE(messages.entries[0].kind, RecordingMessages::Kind::ErrorReport);
    QCOMPARE(messages.entries[0].text,
             ComposeErrorReport("Window could not be hidden", "in Verallix11/7/2013.Form1.PushButton3_Click ", 104));
    QCOMPARE(DisplayText(messages.entries[0].text).section('\n', 1, 1),
             QString("in Verallix11/7/2013.Form1.PushButton3_Click at line 104"));
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
