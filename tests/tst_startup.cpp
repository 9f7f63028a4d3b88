/*
 * Runs the wizard's startup against a fresh temporary settings store and program folder that init
 * sets up for each test, with a three-table SQLite file. Each test builds a Wizard from injected
 * options that fix the random draw, record browser opens and count program ends, then calls
 * start(). It checks which page shows, what the fields hold, what typing writes to the store, the
 * cursor scheme, the skin colour, the home-page draw and the program end. cleanup fails if any
 * page is still visible, so each test hides the page it left open or lets the wizard be destroyed.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/settingsstore.h"
#include "pages/form1.h"
#include "pages/form2.h"
#include "pages/form3.h"
#include "shell/wizard.h"
#include "testsupport.h"

namespace {

// Counts how often each window is shown, by its object name.
class ShowCounter : public QObject
{
public:
    // Installed on the application so it sees the Show event of every widget; it is removed on
    // destruction so later tests are not counted.
    ShowCounter() { qApp->installEventFilter(this); }
    ~ShowCounter() override { qApp->removeEventFilter(this); }
    QHash<QString, int> shows;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only windows count, keyed by object name, so windows without a name all share the empty
        // key.
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            ++shows[watched->objectName()];
        // Returning false lets every event continue to its target.
        return false;
    }
};

// User and password default to empty, so storing only a SID writes the other two keys as empty
// values.
void storeConnection(const QString& sid, const QString& user = {}, const QString& password = {})
{
    WriteSetting(kSettingsApplication, kSettingsSection, "OracleSID", sid);
    WriteSetting(kSettingsApplication, kSettingsSection, "OracleUser", user);
    WriteSetting(kSettingsApplication, kSettingsSection, "OraclePassword", password);
}

void moveMouseOver(QWidget* widget)
{
    // The widget's centre, mapped to global coordinates for the event. sendEvent delivers the move
    // at once, without moving the real pointer.
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void storedSettingsThatConnectOpenTheTablePage();
    void settingsThatDoNotConnectShowTheConnectionPage();
    void firstRunStartsWithEmptyFields();
    void typingIntoTheFieldsWritesTheStore();
    void handCursorAndPointerScheme();
    void unreadableCursorFileIsIgnored();
    void skinFileGivesTheFaceColour();
    void homePageOpensOnlyForSeven_data();
    void homePageOpensOnlyForSeven();
    void closingAPageEndsTheProgram();

private:
    WizardOptions options();
    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_db;
    // Number of endProgram calls; m_browsed keeps each URL passed to openBrowser.
    int m_ended = 0;
    QStringList m_browsed;
};

WizardOptions TestStartup::options()
{
    WizardOptions o;
    o.programFolder = m_dir->filePath("program");
    // A fixed draw; homePageOpensOnlyForSeven replaces it per row.
    o.random = [] { return 0.5; };
    o.openBrowser = [this](const QString& url) { m_browsed << url; };
    o.endProgram = [this] { ++m_ended; };
    return o;
}

void TestStartup::init()
{
    m_config = std::make_unique<TempConfig>();
    m_dir = std::make_unique<QTemporaryDir>();
    QDir().mkpath(m_dir->filePath("program"));
    m_db = m_dir->filePath("shop.db");
    // Created in this order: customers, orders, archive. The table page lists them in the same
    // order, as the first test checks.
    MakeSqliteFile(m_db, {"CREATE TABLE customers (id INTEGER, email TEXT)", "CREATE TABLE orders (id INTEGER)",
                          "CREATE TABLE archive (x TEXT)"});
    m_ended = 0;
    m_browsed.clear();
}

void TestStartup::cleanup()
{
    // Any visible Page left by a test fails here, which is why tests hide the page they showed.
    QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
            std::none_of(QApplication::topLevelWidgets().cbegin(), QApplication::topLevelWidgets().cend(),
                         [](QWidget* w) { return w->isVisible() && w->inherits("Page"); }));
    // The temporary folder is removed before the settings store.
    m_dir.reset();
    m_config.reset();
}

void TestStartup::storedSettingsThatConnectOpenTheTablePage()
{
    storeConnection(SqliteSid(m_db), "scott", "tiger");
    RecordingMessages messages;
    ShowCounter counter;
    {
        Wizard wizard(options());
        wizard.start();
        // A stored connection that opens takes startup straight to the table page.
        QVERIFY(wizard.form1().startedOnTablePage());
        QVERIFY(wizard.pageLoaded(WizardPage::Tables));
        QVERIFY(wizard.form2().isVisible());
        QVERIFY(!wizard.form1().isVisible());
        // The connection page was never shown, not even for a moment, and the table page was shown
        // exactly once.
        QCOMPARE(counter.shows.value("Form1"), 0);
        QCOMPARE(counter.shows.value("Form2"), 1);
        QListWidget* list = wizard.form2().List1;
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QString("customers"));
        QCOMPARE(list->item(2)->text(), QString("archive"));
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(wizard.form2().isEnabled());
        QCOMPARE(wizard.form2().MousePointer(), int(Page::DefaultPointer));
        QCOMPARE(wizard.form1().Text2->text(), QString("scott"));
        QCOMPARE(wizard.form2().windowTitle(), QString("Verallion"));
        // The column page is not loaded until a table is chosen.
        QVERIFY(!wizard.pageLoaded(WizardPage::Columns));
    }
    // Checked after the wizard's destruction, so messages raised while tearing down count too.
    QVERIFY(messages.entries.isEmpty());
    // Restoring wrote the same values back.
    QCOMPARE(ReadSetting(kSettingsApplication, kSettingsSection, "OracleSID"), SqliteSid(m_db));
}

void TestStartup::settingsThatDoNotConnectShowTheConnectionPage()
{
    const QString missing = m_dir->filePath("missing.db");
    // A password holding ';' and '=' must come back into the field exactly.
    storeConnection(SqliteSid(missing), "scott", "a;b=c");
    RecordingMessages messages;
    Wizard wizard(options());
    wizard.start();
    QVERIFY(!wizard.form1().startedOnTablePage());
    QVERIFY(wizard.form1().isVisible());
    QVERIFY(!wizard.pageLoaded(WizardPage::Tables));
    QCOMPARE(wizard.form1().Text1->text(), SqliteSid(missing));
    QCOMPARE(wizard.form1().Text3->text(), QString("a;b=c"));
    QCOMPARE(wizard.form1().windowTitle(), QString("Verallion"));
    QVERIFY(messages.entries.isEmpty());
    // Trying to connect to a missing file must not create it.
    QVERIFY(!QFile::exists(missing));
    wizard.form1().hide();
}

void TestStartup::firstRunStartsWithEmptyFields()
{
    RecordingMessages messages;
    Wizard wizard(options());
    wizard.start();
    QVERIFY(wizard.form1().isVisible());
    QVERIFY(wizard.form1().Text1->text().isEmpty());
    QVERIFY(wizard.form1().Text2->text().isEmpty());
    QVERIFY(wizard.form1().Text3->text().isEmpty());
    QCOMPARE(wizard.form1().Text3->echoMode(), QLineEdit::Password);
    QVERIFY(messages.entries.isEmpty());
    wizard.form1().hide();
}

void TestStartup::typingIntoTheFieldsWritesTheStore()
{
    Wizard wizard(options());
    wizard.start();
    Form1& page = wizard.form1();
    // Each keystroke writes the store at once.
    QTest::keyClicks(page.Text1, "ZE");
    QCOMPARE(ReadSetting(kSettingsApplication, kSettingsSection, "OracleSID"), QString("ZE"));
    QTest::keyClicks(page.Text3, "p;w=1");
    QCOMPARE(ReadSetting(kSettingsApplication, kSettingsSection, "OraclePassword"), QString("p;w=1"));
    page.Text1->clear();
    // Clearing the field writes an empty value: with "x" as the default, the read returns empty,
    // so the key was written, not removed.
    QCOMPARE(ReadSetting(kSettingsApplication, kSettingsSection, "OracleSID", "x"), QString());
    // Entering a field selects its whole text.
    page.Text2->setText("scott");
    page.Text2->setFocus();
    // The focus event is sent directly, so the selection does not depend on the window system
    // granting focus.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(page.Text2, &focusIn);
    QCOMPARE(page.Text2->selectedText(), QString("scott"));
    page.hide();
}

void TestStartup::handCursorAndPointerScheme()
{
    // The cursor is loaded from the program folder, so the test copies it there before start.
    QVERIFY(QFile::copy(QFINDTESTDATA("../resources/HAND-M.CUR"), m_dir->filePath("program/HAND-M.CUR")));
    storeConnection(SqliteSid(m_db));
    Wizard wizard(options());
    wizard.start();
    Form2& page = wizard.form2();
    QVERIFY(page.hasMouseIcon());
    QVERIFY(wizard.form1().hasMouseIcon());

    // Over a button the page reports the custom pointer and shows the bitmap cursor; over the
    // list's viewport it reports the default.
    moveMouseOver(page.PushButton3);
    QCOMPARE(page.MousePointer(), int(Page::CustomPointer));
    QCOMPARE(page.PushButton3->cursor().shape(), Qt::BitmapCursor);
    moveMouseOver(page.List1->viewport());
    QCOMPARE(page.MousePointer(), int(Page::DefaultPointer));

    // While the hourglass shows, hovering changes nothing.
    page.setMousePointer(Page::Hourglass);
    QCOMPARE(page.List1->cursor().shape(), Qt::WaitCursor);
    moveMouseOver(page.PushButton2);
    QCOMPARE(page.MousePointer(), int(Page::Hourglass));
    moveMouseOver(page.Frame1);
    QCOMPARE(page.MousePointer(), int(Page::Hourglass));
    QCOMPARE(page.PushButton2->cursor().shape(), Qt::WaitCursor);
    page.setMousePointer(Page::DefaultPointer);

    // The caption labels of the connection page are no area of the scheme.
    Form1& first = wizard.form1();
    moveMouseOver(first.PushButton5);
    QCOMPARE(first.MousePointer(), int(Page::CustomPointer));
    // Over a caption label the custom pointer stays, while a text field switches to the default
    // with its I-beam.
    moveMouseOver(first.Label2);
    QCOMPARE(first.MousePointer(), int(Page::CustomPointer));
    moveMouseOver(first.Text1);
    QCOMPARE(first.MousePointer(), int(Page::DefaultPointer));
    QCOMPARE(first.Text1->cursor().shape(), Qt::IBeamCursor);
    page.hide();
}

void TestStartup::unreadableCursorFileIsIgnored()
{
    QFile bad(m_dir->filePath("program/HAND-M.CUR"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // Contents that cannot be read as a cursor: the icon is not loaded, and the custom pointer
    // falls back to the arrow shape.
    bad.write("this is no cursor");
    bad.close();
    Wizard wizard(options());
    wizard.start();
    QVERIFY(!wizard.form1().hasMouseIcon());
    moveMouseOver(wizard.form1().PushButton3);
    QCOMPARE(wizard.form1().MousePointer(), int(Page::CustomPointer));
    QCOMPARE(wizard.form1().PushButton3->cursor().shape(), Qt::ArrowCursor);
    wizard.form1().hide();
}

void TestStartup::skinFileGivesTheFaceColour()
{
    {
        Wizard wizard(options());
        wizard.start();
        // Without a skin file the page does not fill its own background.
        QVERIFY(!wizard.form1().autoFillBackground());
        wizard.form1().hide();
    }
    QDir().mkpath(m_dir->filePath("program/x"));
    QFile skin(m_dir->filePath("program/x/o.cjs"));
    QVERIFY(skin.open(QIODevice::WriteOnly));
    // Contents that are not a real skin still switch on the fill, in the application's button
    // colour.
    skin.write("not a real skin");
    skin.close();
    Wizard wizard(options());
    wizard.start();
    QVERIFY(wizard.form1().autoFillBackground());
    QCOMPARE(wizard.form1().palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
    wizard.form1().hide();
}

void TestStartup::homePageOpensOnlyForSeven_data()
{
    QTest::addColumn<double>("draw");
    QTest::addColumn<bool>("opens");
    // Each row name gives the number its draw yields. The rows around 0.06 and 0.07 pin the edges
    // of the range that yields 7.
    QTest::newRow("0.06 gives 7") << 0.06 << true;
    QTest::newRow("0.0699 gives 7") << 0.0699 << true;
    QTest::newRow("0.0599 gives 6") << 0.0599 << false;
    QTest::newRow("0.07 gives 8") << 0.07 << false;
    QTest::newRow("0 gives 1") << 0.0 << false;
}

void TestStartup::homePageOpensOnlyForSeven()
{
    QFETCH(double, draw);
    QFETCH(bool, opens);
    WizardOptions o = options();
    o.random = [draw] { return draw; };
    Wizard wizard(o);
    wizard.start();
    // The home page opens exactly once when the draw yields 7, and never otherwise.
    QCOMPARE(m_browsed.size(), opens ? 1 : 0);
    if (opens)
        QCOMPARE(m_browsed.first(), kHomePage);
    wizard.form1().hide();
}

void TestStartup::closingAPageEndsTheProgram()
{
    storeConnection(SqliteSid(m_db));
    Wizard wizard(options());
    wizard.start();
    QVERIFY(wizard.form2().isVisible());
    // Closing the table page ends the program once and leaves the wizard marked as ending.
    wizard.form2().close();
    QCOMPARE(m_ended, 1);
    QVERIFY(wizard.ending());
}

// Widgets are shown, so a full application is created.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
