#include "pages/form4.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include "core/errortrap.h"
#include "core/settingsstore.h"
#include "db/resultmodel.h"
#include "engine/backgroundrun.h"
#include "engine/dedupcopy.h"
#include "engine/runoutcome.h"
#include "pages/columnpopulation.h"
#include "pages/pagewidgets.h"
#include "pages/runoptions.h"
#include "pages/statusline.h"
#include "shell/messages.h"
#include "shell/windowroutines.h"
#include "shell/wizard.h"

namespace {

QString number(qint64 n)
{
    return QLocale::system().toString(n);
}

} // namespace

Form4::Form4(Wizard& wizard) : Page(wizard, QStringLiteral("Form4"), 5880, 4350)
{
    Label1 = MakeLabel(this, QStringLiteral("Label1"),
                       QStringLiteral(" You are about to create a new table with duplicates records (rows) removed "
                                      "except for the first. Please choose a name for this table:"),
                       {120, 120, 5295, 735});
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Text1 = MakeTextField(this, QStringLiteral("Text1"), {120, 960, 5640, 330});
    // Below the name, beside two small buttons of the run's options and its preview.
    StatusLabel = MakeLabel(this, QStringLiteral("StatusLabel"), QString(), {120, 1305, 3480, 240});
    StatusLabel->setFont(PageFont(8));
    OptionsButton =
        MakeButton(this, QStringLiteral("OptionsButton"), QStringLiteral("Options…"), {3660, 1290, 1020, 270});
    PreviewButton =
        MakeButton(this, QStringLiteral("PreviewButton"), QStringLiteral("Preview"), {4740, 1290, 1020, 270});
    for (QPushButton* small : {OptionsButton, PreviewButton})
        small->setFont(PageFont(8));
    Line1 = MakeHorizontalLine(this, QStringLiteral("Line1"), 120, 5760, 1560);
    PushButton2 = MakeButton(this, QStringLiteral("PushButton2"), QStringLiteral("< Back"), {120, 1680, 2775, 405});
    PushButton4 = MakeButton(this, QStringLiteral("PushButton4"), QStringLiteral("Finish"), {3000, 1680, 2760, 405});
    DataGrid1 = MakeGrid(this, QStringLiteral("DataGrid1"), {120, 2160, 5640, 2055});
    // The grid stays empty until the result arrives, so the progress bar lies over it meanwhile.
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(Twips(600), Twips(3000), Twips(4680), Twips(330));
    ProgressBar->hide();

    addHandArea(PushButton2);
    addHandArea(PushButton4);
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, &Form4::showStatus);
    addResetArea(Label1);
    addResetArea(Text1);
    connect(PushButton4, &QPushButton::clicked, this, &Form4::PushButton4_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form4::PushButton2_Click);
    connect(OptionsButton, &QPushButton::clicked, this, &Form4::OptionsButton_Click);
    connect(PreviewButton, &QPushButton::clicked, this, &Form4::PreviewButton_Click);
}

Form4::~Form4() = default;

void Form4::Form_Load()
{
    preparePage();
    Text1->setText(ProposeNewName(wizard().SelectedTable()));
    showOptions();
}

void Form4::PushButton4_Click()
{
    if (m_run) { // the button reads "Cancel"
        cancelRun();
        return;
    }
    ErrorTrap trap(LocationTag(QStringLiteral("Form4"), QStringLiteral("PushButton4_Click")), ReportOn(this));
    if (trap.test(106, [&] { return PushButton4->text() == QLatin1String("Exit"); })) {
        trap.step(108, [&] { wizard().endProgram(); });
        return;
    }

    setStatus({});
    // The name is taken once: every statement of the run addresses the same table.
    const DedupRequest request = requestOfThePage(false);
    if (!mayRun(request))
        return;

    setRunning(true);
    trap.step(110, [&] {
        setMousePointer(Hourglass);
        PushButton4->setCursor(Qt::ArrowCursor); // "Cancel" stays at hand
    });
    int failures = 0;
    const DedupResult result = runInBackground(request, [&](const QString& description, const QString& tag, int line) {
        ++failures;
        ReportOn(this)(description, tag, line);
    });
    const bool shown = trap.step(182, [&] {
        if (result.newTableRead)
            showNewTable(request);
    });
    setRunning(false);

    // "Done." only for a run in which nothing failed, the new table shown included.
    const bool done = result.completed && shown;
    if (result.finished) {
        PushButton4->setText(QStringLiteral("Exit")); // 184: the table is made, once per start
        setState(State::Done);
    }
    if (isMinimized()) // 186
        showNormal();
    setMousePointer(DefaultPointer);    // 188
    tellOutcome(request, result, done); // 190-194
    if (m_closeRequested)
        wizard().endProgram();
}

DedupRequest Form4::requestOfThePage(bool dryRun) const
{
    DedupRequest request;
    request.settings = wizard().connectionSettings();
    request.table = wizard().SelectedTable();
    request.columns = wizard().chosenColumns();
    request.newName = Text1->text();
    request.memoryBudgetMB = MemoryBudgetMB();
    request.options = StoredRunOptions();
    request.options.dryRun = dryRun;
    request.options.sampleGroups = 20;
    return request;
}

// Refuses, in a plain message, a name no table can have and options that do not fit the chosen table. Whether
// a table of the new name exists is asked by the run, on its own connection (ReplaceTable).
bool Form4::mayRun(const DedupRequest& request)
{
    const QString refusal = RefuseRequest(request, DialectBeforeConnecting(request.settings), wizard().tableColumns());
    if (refusal.isEmpty())
        return true;
    Messages::current().inform(this, refusal);
    return false;
}

// Asked while the run waits: a table that is there now (whatever the table list says) is replaced only
// after the user agrees.
bool Form4::ReplaceTable(const QString& table, bool removedRows)
{
    return Messages::current().confirm(
        this, removedRows ? QStringLiteral("A table named %1 already exists. Do you want to replace it with the "
                                           "removed rows? Its rows will be lost.")
                                .arg(table)
                          : QStringLiteral("A table named %1 already exists. Do you want to replace it? Its rows "
                                           "will be lost.")
                                .arg(table));
}

// The run goes on a thread of its own while this window stays live; this returns when it is over.
DedupResult Form4::runInBackground(const DedupRequest& request, const ErrorReporter& reporter)
{
    BackgroundRun run(request, LocationTag(QStringLiteral("Form4"), QStringLiteral("PushButton4_Click")), reporter,
                      [this](const QString& table, bool removedRows) { return ReplaceTable(table, removedRows); });
    connect(&run, &BackgroundRun::progressed, this, &Form4::showProgress);
    QEventLoop loop;
    connect(&run, &BackgroundRun::finished, &loop, &QEventLoop::quit);
    m_run = &run;
    m_stageClock.start();
    m_clock.start();
    run.start();
    loop.exec();
    m_clock.stop();
    m_run = nullptr;
    return run.result();
}

void Form4::cancelRun()
{
    m_run->cancel();
    PushButton4->setEnabled(false);
    if (!m_closeRequested)
        setStatus(QStringLiteral("Cancelling…"));
}

// The grid reads the new table through a connection of its own, as it scrolls.
void Form4::showNewTable(const DedupRequest& request)
{
    DbSession session;
    session.Open(BuildConnectionString(request.settings));
    DbResultSet rows;
    rows.Open(session.dialect().selectAll(session.table(request.newName)), session, adOpenDynamic, adLockOptimistic);
    m_result = rows.DataSource();
    DataGrid1->setModel(m_result.get());
    rows.Close();
}

void Form4::tellOutcome(const DedupRequest& request, const DedupResult& result, bool done)
{
    if (done) {
        setStatus(BriefOutcome(request, result), DescribeOutcome(request, result));
        Messages::current().inform(this, QStringLiteral("Done.")); // 194
        return;
    }
    if (result.completed) { // made, but the grid could not show it (reported at 182)
        const QString text = QStringLiteral("The new table %1 was made with %2 rows, but it cannot be shown here.")
                                 .arg(request.newName, number(result.rowsInNewTable));
        setStatus(QStringLiteral("%1 made (%2 rows), not shown").arg(request.newName, number(result.rowsInNewTable)),
                  text);
        Messages::current().inform(this, text);
        return;
    }
    const QString outcome = DescribeUnfinishedRun(request, result);
    setStatus(BriefOutcome(request, result), outcome);
    // Cancelling, and declining to replace a table, were the user's own choice: the line says what is left.
    if (result.cancelled || !result.tableInTheWay.isEmpty())
        return;
    Messages::current().inform(this, result.refused ? outcome
                                                    : outcome + QStringLiteral(" Please correct the cause reported "
                                                                               "before and press \"Finish\" again."));
}

void Form4::PushButton2_Click()
{
    ErrorTrap trap(LocationTag(QStringLiteral("Form4"), QStringLiteral("PushButton2_Click")), ReportOn(this));
    // Steps 100 to 104 make the connection and the two result sets the column page is filled with.
    DbSession connection;
    DbResultSet preview;
    DbResultSet columns;
    // This page shows the column page before the chosen columns are taken out of the available ones, and
    // leaves its own name, button and grid as they are.
    PopulateColumnPage(wizard(), trap, kNewTablePageBackLabels, connection, preview, columns, {.beforeRemoval = [&] {
                           trap.step(158, [&] { wizard().page(WizardPage::Columns).show(); });
                           trap.step(160, [&] { hide(); });
                       }});
}

void Form4::OptionsButton_Click()
{
    OptionsDialog dialog(this, StoredRunOptions(), wizard().tableColumns());
    if (dialog.exec() != QDialog::Accepted)
        return;
    StoreRunOptions(dialog.options());
    showOptions();
}

void Form4::showOptions()
{
    const DedupOptions options = StoredRunOptions();
    setStatus(BriefOptions(options, wizard().tableColumns()), DescribeRunOptions(options, wizard().tableColumns()));
}

void Form4::showProgress(const DedupProgress& progress)
{
    if (progress.stage != m_progress.stage)
        m_stageClock.restart();
    m_progress = progress;
    showStatus();
    if (progress.stage == DedupStage::ReadingKeys && progress.rowsTotal > 0) {
        ProgressBar->setRange(0, 1000);
        ProgressBar->setValue(int(1000 * progress.rowsRead / progress.rowsTotal));
    } else if (progress.stage == DedupStage::Deleting && progress.duplicatesFound > 0) {
        ProgressBar->setRange(0, 1000);
        ProgressBar->setValue(int(1000 * progress.rowsDeleted / progress.duplicatesFound));
    } else {
        ProgressBar->setRange(0, 0); // busy: a single statement is at work
    }
}

// What the run is doing and for how long; a notice of cancelling or closing stays until the run ends.
void Form4::showStatus()
{
    if (!m_run || m_run->isCancelling())
        return;
    QString text = m_progress.lockWaitMs > 0 ? QStringLiteral("Waiting for another program that holds the table…")
                                             : DescribeProgress(m_progress);
    const qint64 seconds = m_stageClock.isValid() ? m_stageClock.elapsed() / 1000 : 0;
    if (seconds > 0)
        text += QStringLiteral(" (%1 s)").arg(seconds);
    setStatus(BriefProgress(m_progress, seconds), text);
}

// The line is short beside the two buttons: it shows brief words whole, the full sentence as its tip.
void Form4::setStatus(const QString& text, const QString& more)
{
    ShowOnStatusLine(StatusLabel, text, more);
}

void Form4::setRunning(bool running)
{
    setState(running ? State::Running : State::Ready);
    PushButton4->setText(running ? QStringLiteral("Cancel") : QStringLiteral("Finish"));
    ProgressBar->setVisible(running);
    if (running) {
        setStatus({});
        m_progress = DedupProgress();
        DataGrid1->setModel(nullptr);
        m_result.reset();
        m_preview.reset();
    }
}

// What may be pressed: while a run is under way only Cancel; once the table is made (one run per start) only
// "Exit" and "< Back".
void Form4::setState(State state)
{
    m_state = state;
    const bool ready = state == State::Ready;
    Text1->setEnabled(ready);
    PushButton2->setEnabled(state != State::Running);
    PushButton4->setEnabled(true);
    OptionsButton->setEnabled(ready);
    PreviewButton->setEnabled(ready);
}

void Form4::closeEvent(QCloseEvent* event)
{
    if (m_run) {
        // Closing stops the run first, which then removes what it made; the program ends when it is over.
        event->ignore();
        if (m_closeRequested ||
            !Messages::current().confirm(this, QStringLiteral("A new table is being made. Stop it and close "
                                                              "Verallion? Nothing of it will be kept.")))
            return;
        m_closeRequested = true;
        setStatus(QStringLiteral("Closing once the run has stopped…"),
                  QStringLiteral("Verallion will close as soon as the run has stopped."));
        cancelRun();
        return;
    }
    Page::closeEvent(event);
}
