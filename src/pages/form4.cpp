#include "pages/form4.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

#include "core/errortrap.h"
#include "core/uiyield.h"
#include "db/resultmodel.h"
#include "engine/dedupcopy.h"
#include "pages/columnpopulation.h"
#include "pages/form3.h"
#include "pages/pagewidgets.h"
#include "shell/messages.h"
#include "shell/windowroutines.h"
#include "shell/wizard.h"

namespace {

QString number(qint64 n)
{
    return QLocale::system().toString(n);
}

QString stageText(const DedupProgress& p)
{
    switch (p.stage) {
    case DedupStage::Connecting:
        return QStringLiteral("Connecting to the database…");
    case DedupStage::Copying:
        return QStringLiteral("Copying the table…");
    case DedupStage::Numbering:
        return QStringLiteral("Numbering the rows of the copy…");
    case DedupStage::ReadingKeys:
        return QStringLiteral("Reading rows: %1 of %2").arg(number(p.rowsRead), number(p.rowsTotal));
    case DedupStage::Searching:
        return QStringLiteral("Searching for duplicates: %1 found so far").arg(number(p.duplicatesFound));
    case DedupStage::Deleting:
        return QStringLiteral("Removing duplicates: %1 of %2").arg(number(p.rowsDeleted), number(p.duplicatesFound));
    case DedupStage::Finishing:
        return QStringLiteral("Finishing the new table…");
    }
    return {};
}

} // namespace

QString ProposeNewName(const QString& table)
{
    return table.endsWith(u'2') ? table + QStringLiteral("Two") : table + QStringLiteral("2");
}

Form4::Form4(Wizard& wizard) : Page(wizard, QStringLiteral("Form4"), 5880, 4350)
{
    Label1 = MakeLabel(this, QStringLiteral("Label1"),
                       QStringLiteral(" You are about to create a new table with duplicates records (rows) removed "
                                      "except for the first. Please choose a name for this table:"),
                       {120, 120, 5295, 735});
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Text1 = MakeTextField(this, QStringLiteral("Text1"), {120, 960, 5640, 330});
    StatusLabel = MakeLabel(this, QStringLiteral("StatusLabel"), QString(), {120, 1305, 5640, 240});
    StatusLabel->setFont(PageFont(8));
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
    addResetArea(Label1);
    addResetArea(Text1);
    connect(PushButton4, &QPushButton::clicked, this, &Form4::PushButton4_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form4::PushButton2_Click);
}

Form4::~Form4() = default;

void Form4::Form_Load()
{
    preparePage();
    Text1->setText(ProposeNewName(wizard().SelectedTable()));
}

void Form4::PushButton4_Click()
{
    if (m_state == State::Running)
        return;
    ErrorTrap trap(LocationTag(QStringLiteral("Form4"), QStringLiteral("PushButton4_Click")), ReportOn(this));
    if (trap.test(106, [&] { return PushButton4->text() == QLatin1String("Exit"); })) {
        trap.step(108, [&] { wizard().endProgram(); });
        return;
    }

    // The name is taken once: every statement of the run addresses the same table.
    DedupRequest request;
    request.settings = wizard().connectionSettings();
    request.table = wizard().SelectedTable();
    request.columns = wizard().chosenColumns();
    request.newName = Text1->text();
    const QString refusal = RefuseNewName(request.newName, request.table, MaxNameBytes(request.settings));
    if (!refusal.isEmpty()) {
        Messages::current().inform(this, refusal);
        return;
    }
    request.newNameListed = wizard().tableListed(request.newName);
    if (request.newNameListed &&
        !Messages::current().confirm(this, QStringLiteral("A table named %1 already exists. Do you want to replace "
                                                          "it? Its rows will be lost.")
                                               .arg(request.newName)))
        return;

    setRunning(true);
    trap.step(110, [&] { setMousePointer(Hourglass); });
    UiYield yield;
    DedupResult result = BuildDeduplicatedCopy(request, trap, [&](const DedupProgress& progress) {
        showProgress(progress);
        yield();
    });
    trap.step(182, [&] {
        if (!result.rows.isOpen())
            return;
        m_result = result.rows.DataSource();
        DataGrid1->setModel(m_result.get());
        result.rows.Close();
    });
    setRunning(false);

    if (result.completed) {
        PushButton4->setText(QStringLiteral("Exit")); // 184
        m_state = State::Done;
    }
    if (isMinimized()) // 186
        showNormal();
    setMousePointer(DefaultPointer); // 188
    if (result.completed) {
        StatusLabel->setText(
            QStringLiteral("%1 rows read; %2 duplicate rows found and removed; %3 rows remain.")
                .arg(number(result.rowsRead), number(result.duplicatesRemoved), number(result.rowsInNewTable)));
        Messages::current().inform(this, QStringLiteral("Done.")); // 194
    } else {
        const QString what = result.tableMade
                                 ? QStringLiteral("The new table %1 is incomplete: not every step succeeded.")
                                 : QStringLiteral("The new table %1 was not made.");
        StatusLabel->setText(what.arg(request.newName));
        Messages::current().inform(this, what.arg(request.newName) +
                                             QStringLiteral(" Please correct the cause reported before and press "
                                                            "\"Finish\" again."));
    }
    if (m_closeRequested)
        wizard().endProgram();
}

void Form4::PushButton2_Click()
{
    ErrorTrap trap(LocationTag(QStringLiteral("Form4"), QStringLiteral("PushButton2_Click")), ReportOn(this));
    // Lines 100 to 104 make the connection and the two result sets the column page is filled with.
    DbSession connection;
    DbResultSet preview;
    DbResultSet columns;
    // This page shows the column page before the chosen columns are taken out of the available ones, and
    // leaves its own name, button and grid as they are.
    PopulateColumnPage(wizard(), trap, kNewTablePageBackLabels, connection, preview, columns, {.beforeRemoval = [&] {
                           trap.step(158, [&] { wizard().form3().show(); });
                           trap.step(160, [&] { hide(); });
                       }});
}

void Form4::showProgress(const DedupProgress& progress)
{
    StatusLabel->setText(stageText(progress));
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

void Form4::setRunning(bool running)
{
    m_state = running ? State::Running : State::Ready;
    Text1->setEnabled(!running);
    PushButton2->setEnabled(!running);
    PushButton4->setEnabled(!running);
    ProgressBar->setVisible(running);
    if (running) {
        StatusLabel->clear();
        DataGrid1->setModel(nullptr);
        m_result.reset();
    }
}

void Form4::closeEvent(QCloseEvent* event)
{
    if (m_state == State::Running) {
        // Stopping between two statements would leave a half-built table behind: end once the run is over.
        event->ignore();
        m_closeRequested = true;
        StatusLabel->setText(QStringLiteral("Verallion will close as soon as the new table is finished."));
        return;
    }
    Page::closeEvent(event);
}
