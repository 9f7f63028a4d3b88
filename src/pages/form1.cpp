/*
 * Builds the connection page, keeps its three fields in step with the settings store, and at load
 * may skip straight to the table page. Form_Load restores the fields, runs a silent TestConnection
 * and, when it passes, showTablePageAtStartUp shows the table page instead of this one. Each
 * button handler opens an ErrorTrap whose numbered steps report failures through ReportOn(this).
 * "Test Connection" is the exception: after step 100 it catches failures itself and shows the
 * driver's text. The SID help comes from SidHelpPieces, either joined at once by SidHelpText or
 * added piece by piece as trapped steps by showSidHelp.
 */
#include "pages/form1.h"

#include <optional>

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/errortrap.h"
#include "core/fileexists.h"
#include "core/settingsstore.h"
#include "db/datasource.h"
#include "db/dberror.h"
#include "db/dbroutines.h"
#include "db/dbsession.h"
#include "pages/pagewidgets.h"
#include "shell/messages.h"
#include "shell/windowroutines.h"
#include "shell/wizard.h"

// Creates every widget with its geometry passed as given to the Make helpers, then sets fonts, tab
// order and signal connections. All fields and buttons but "Next >" live inside the Frame1 group
// box.
Form1::Form1(Wizard& wizard) : Page(wizard, QStringLiteral("Form1"), 8040, 3150)
{
    const QFont fieldFont = PageFont(9);
    const QFont buttonFont = PageFont(11.25);

    Frame1 = MakeFrame(this, QStringLiteral("Frame1"), QStringLiteral("Oracle Login"), {120, 120, 7800, 2385});
    Frame1->setFont(fieldFont);
    Label2 = MakeLabel(Frame1, QStringLiteral("Label2"), QStringLiteral("SID:"), {240, 405, 1095, 255});
    Text1 = MakeTextField(Frame1, QStringLiteral("Text1"), {1320, 360, 5535, 345});
    // The field's label says SID, but it takes every engine's Data Source.
    Text1->setToolTip(QStringLiteral("The database (Data Source), one of:\n") + DataSourceForms().join(u'\n'));
    PushButton7 = MakeButton(Frame1, QStringLiteral("PushButton7"), QStringLiteral("?"), {6960, 360, 600, 345});
    Label1 = MakeLabel(Frame1, QStringLiteral("Label1"), QStringLiteral("Username:"), {240, 885, 1095, 255});
    Text2 = MakeTextField(Frame1, QStringLiteral("Text2"), {1320, 840, 6255, 345});
    Label4 = MakeLabel(Frame1, QStringLiteral("Label4"), QStringLiteral("Password:"), {240, 1365, 1095, 255});
    Text3 = MakeTextField(Frame1, QStringLiteral("Text3"), {1320, 1320, 6255, 345});
    Text3->setEchoMode(QLineEdit::Password);
    Text3->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    PushButton5 =
        MakeButton(Frame1, QStringLiteral("PushButton5"), QStringLiteral("Test Connection"), {240, 1800, 3600, 405});
    PushButton6 = MakeButton(Frame1, QStringLiteral("PushButton6"), QStringLiteral("Help"), {3960, 1800, 3600, 405});
    PushButton3 = MakeButton(this, QStringLiteral("PushButton3"), QStringLiteral("Next >"), {120, 2640, 7800, 405});
    // Labels and fields share the 9-point font. The four buttons take the larger one in the next
    // loop.
    for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label4),
                       static_cast<QWidget*>(Text1), static_cast<QWidget*>(Text2), static_cast<QWidget*>(Text3)})
        w->setFont(fieldFont);
    for (QPushButton* b : {PushButton7, PushButton5, PushButton6, PushButton3})
        b->setFont(buttonFont);

    // Tab order: SID, "?", user name, password, "Test Connection", "Help", "Next >".
    setTabOrder(Text1, PushButton7);
    setTabOrder(PushButton7, Text2);
    setTabOrder(Text2, Text3);
    setTabOrder(Text3, PushButton5);
    setTabOrder(PushButton5, PushButton6);
    setTabOrder(PushButton6, PushButton3);

    for (QPushButton* b : {PushButton3, PushButton5, PushButton6, PushButton7})
        addHandArea(b);
    for (QWidget* w : {static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Text1), static_cast<QWidget*>(Text2),
                       static_cast<QWidget*>(Text3)})
        addResetArea(w);

    // textChanged also fires on setText, so restoring the fields in Form_Load writes each value
    // straight back to the store.
    connect(Text1, &QLineEdit::textChanged, this, &Form1::Text1_Change);
    connect(Text2, &QLineEdit::textChanged, this, &Form1::Text2_Change);
    connect(Text3, &QLineEdit::textChanged, this, &Form1::Text3_Change);
    // The filter lets eventFilter see each field's FocusIn before the field handles it.
    for (QLineEdit* field : {Text1, Text2, Text3})
        field->installEventFilter(this);

    connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(PushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(PushButton7, &QPushButton::clicked, this, &Form1::PushButton7_Click);
}

// Each piece carries the step number showSidHelp traps it under, from 100 to 124 with 122 unused.
// Index 0 is the introduction and index 1 the blank-line pair, which the text uses twice. Indices
// 2 to 10 are the example entry and index 11 is the conclusion. Both builders index this list by
// position, so they depend on it keeping exactly these twelve pieces in this order.
QList<SidHelpPiece> SidHelpPieces()
{
    const QString crlf = QStringLiteral("\r\n");
    return {
        {100, QStringLiteral("This software works with Oracle 9i or higher.") + QStringLiteral("\r\r") +
                  QStringLiteral("The SID is used to identify a particular database. The SID is usually defined in "
                                 "the TNSNAMES.ORA file. The TNSNAMES.ORA file found in my Oracle 9i folder looks "
                                 "like:")},
        {102, crlf + crlf},
        {104, QStringLiteral("ZEMA =") + crlf},
        {106, QStringLiteral(" (DESCRIPTION =") + crlf},
        {108, QStringLiteral("   (ADDRESS_LIST =") + crlf},
        // A documentation address (TEST-NET-1): it can never reach a real host.
        {110, QStringLiteral("     (ADDRESS = (PROTOCOL = TCP)(HOST = 192.0.2.15)(PORT = 1521))") + crlf},
        {112, QStringLiteral("   )") + crlf},
        {114, QStringLiteral("   (CONNECT_DATA =") + crlf},
        {116, QStringLiteral("     (SID = ZEMA)") + crlf},
        {118, QStringLiteral("   )") + crlf},
        {120, QStringLiteral(" )")},
        {124, QStringLiteral("Therefore, my SID would be ZEMA")},
    };
}

// Builds the same text that showSidHelp assembles, without traps: introduction, blank lines,
// example, blank lines, conclusion.
QString SidHelpText()
{
    const QList<SidHelpPiece> pieces = SidHelpPieces();
    QString entry;
    // Indices 2 through 10 inclusive: the nine lines of the example entry.
    for (qsizetype i = 2; i <= 10; ++i)
        entry += pieces[i].text;
    return pieces[0].text + pieces[1].text + entry + pieces[1].text + pieces[11].text;
}

// The order is the start-up sequence. The skin, centring, caption, icon, home page and splash come
// before the fields are filled, and the connection test runs last, on the restored values.
void Form1::Form_Load()
{
    wizard().LoadSkin();
    CenterForm(this);
    setWindowTitle(QStringLiteral("Verallion"));
    setWindowIcon(wizard().programIcon());
    wizard().MaybeOpenHomePage();
    wizard().SplashShow();
    if (FileExists(wizard().handCursorPath()))
        setMouseIcon(LoadCursorFile(wizard().handCursorPath()));
    Text1->setText(ReadSetting(kSettingsApplication, kSettingsSection, SettingKey::OracleSid, QString()));
    Text2->setText(ReadSetting(kSettingsApplication, kSettingsSection, SettingKey::OracleUser, QString()));
    Text3->setText(ReadSetting(kSettingsApplication, kSettingsSection, SettingKey::OraclePassword, QString()));
    // Only a passing test moves on. A failing one leaves the user here with the restored fields to
    // correct.
    if (TestConnection(connectionSettings()))
        showTablePageAtStartUp();
}

// Sets m_startedOnTablePage only when the table page was actually shown.
void Form1::showTablePageAtStartUp()
{
    // The table page reads the database when it loads. Should that fail although the test connected, the
    // user is told why and starts on this page instead of on an empty list.
    try {
        // The first call to page() loads the table page, and that load is where a DbError can come
        // from.
        QWidget& tablePage = wizard().page(WizardPage::Tables);
        // A window closed during the load ended the program, so nothing is shown or hidden.
        if (wizard().ending())
            return;
        tablePage.show();
        hide();
        m_startedOnTablePage = true;
    } catch (const DbError& error) {
        // The pageLoaded check means page() is called to hide only a page that already exists.
        if (wizard().pageLoaded(WizardPage::Tables))
            wizard().page(WizardPage::Tables).hide();
        Messages::current().inform(this,
                                   QStringLiteral("The list of tables could not be read. Please check the "
                                                  "connection settings."),
                                   error.description());
    }
}

// "Next >": step 100 tests the connection, step 102 makes sure the table page exists and is shown,
// then this page hides and the table list is refilled.
void Form1::PushButton3_Click()
{
    ErrorTrap trap(LocationTag(QStringLiteral("Form1"), QStringLiteral("PushButton3_Click")), ReportOn(this));
    // A failed connection test stops the handler here, with this page still showing.
    if (!trap.test(100, [&] { return TestConnection(connectionSettings()); }))
        return;
    trap.step(102, [&] {
        // A table page whose first load fails is still shown, so the user is never left without a window.
        try {
            // This bare call triggers the first load. On a throw the page is still shown before
            // the error is rethrown for the trap to report.
            wizard().page(WizardPage::Tables);
        } catch (...) {
            wizard().page(WizardPage::Tables).show();
            throw;
        }
        wizard().page(WizardPage::Tables).show();
    });
    // A window closed during the load ended the program: nothing more is loaded or shown.
    if (wizard().ending())
        return;
    // The table page is already visible, so hiding this one never leaves the program without a
    // window.
    trap.step(104, [&] { hide(); });
    // The table page may have been loaded under earlier field values. This refills its list for
    // the current ones.
    trap.step(106, [&] { wizard().reloadTablePage(); });
}

// "Test Connection": the numbered trailing comments keep the step numbers of the handler's
// sequence, though only step 100 runs inside the trap.
void Form1::PushButton5_Click()
{
    ErrorTrap trap(LocationTag(QStringLiteral("Form1"), QStringLiteral("PushButton5_Click")), ReportOn(this));
    // Held in an optional so a failure in step 100 leaves it empty. The check below then turns
    // that into an ordinary connection failure.
    std::optional<DbSession> connection;
    trap.step(100, [&] { connection.emplace(); });
    // From here on a failure goes to this handler's own message instead of the error report.
    QString failure;
    try {
        setMousePointer(Hourglass); // 102
        if (!connection)
            throw DbError(QStringLiteral("The database connection could not be created."));
        connection->Open(BuildConnectionString(connectionSettings()));              // 104
        Messages::current().inform(this, QStringLiteral("Connection successful.")); // 106
        // Skipped when an exception is thrown, which is why the failure branch resets the pointer
        // itself.
        setMousePointer(DefaultPointer);                                            // 108
    } catch (const std::exception& error) {
        // DbError is caught through std::exception, and its description is preferred over what().
        const auto* dbError = dynamic_cast<const DbError*>(&error);
        failure = dbError ? dbError->description() : QString::fromLocal8Bit(error.what());
        // The fallback keeps failure non-empty, so any exception leads to the message below.
        if (failure.isEmpty())
            failure = QStringLiteral("The connection failed without a reason given.");
    }
    // failure is empty only after a successful open and message.
    if (!failure.isEmpty()) { // 110
        // The driver's own words stay reachable: "check with your administrator" alone leaves a user stuck
        // when the cause is, say, a missing Oracle client.
        Messages::current().inform(this, QStringLiteral("Could not connect. Please check with your administrator."),
                                   failure); // 112
        setMousePointer(DefaultPointer);     // 114
    }                                        // 116: the failure is dealt with
}

// Each piece is added as its own trapped step, numbered by its line, so a failure names the piece.
// The message itself is step 126.
void Form1::showSidHelp(ErrorTrap& trap)
{
    const QList<SidHelpPiece> pieces = SidHelpPieces();
    QString introduction, paragraph, example, conclusion;
    // One target per piece, by index. Piece 1 goes to paragraph, which the message uses twice, and
    // pieces 2 to 10 all go to example.
    QString* targets[] = {&introduction, &paragraph, &example, &example, &example, &example,
                          &example,      &example,   &example, &example, &example, &conclusion};
    for (qsizetype i = 0; i < pieces.size(); ++i)
        trap.step(pieces[i].line, [&] { *targets[i] += pieces[i].text; });
    trap.step(126,
              [&] { Messages::current().inform(this, introduction + paragraph + example + paragraph + conclusion); });
}

// "Help": the SID help under steps 100 to 126, then the data-type note as step 128 of the same
// trap.
void Form1::PushButton6_Click()
{
    ErrorTrap trap(LocationTag(QStringLiteral("Form1"), QStringLiteral("PushButton6_Click")), ReportOn(this));
    showSidHelp(trap);
    trap.step(128, [&] { Messages::current().inform(this, kDataTypeNote); });
}

void Form1::PushButton7_Click()
{
    ErrorTrap trap(LocationTag(QStringLiteral("Form1"), QStringLiteral("PushButton7_Click")), ReportOn(this));
    showSidHelp(trap);
}

// Read from the fields each time, as they are the only copy of the settings while the program
// runs.
ConnectionSettings Form1::connectionSettings() const
{
    return {Text1->text(), Text2->text(), Text3->text()};
}

// Every change, each keystroke included, is written at once. Nothing is saved on leaving the page.
void Form1::Text1_Change()
{
    WriteSetting(kSettingsApplication, kSettingsSection, SettingKey::OracleSid, Text1->text());
}

void Form1::Text2_Change()
{
    WriteSetting(kSettingsApplication, kSettingsSection, SettingKey::OracleUser, Text2->text());
}

void Form1::Text3_Change()
{
    WriteSetting(kSettingsApplication, kSettingsSection, SettingKey::OraclePassword, Text3->text());
}

// The FocusIn event is not consumed here: it always goes on to Page::eventFilter, whose answer is
// returned.
bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // Entering a field selects its whole text, so typing replaces it.
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            field->setSelection(0, int(field->text().size()));
    }
    return Page::eventFilter(watched, event);
}
