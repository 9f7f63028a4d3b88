/*
 * Builds the column page: a preview grid above two lists, available columns in List1 and chosen
 * ones in List2, with four move buttons between them. Each move, through a button or a
 * double-click, ends in RefreshMoveButtons, so the buttons follow which lists hold items. Button
 * moves run through moveOne and moveAll inside an ErrorTrap whose step numbers name each action.
 * Double-clicks use moveSelectedWithoutTrap and the untrapped form of the rule. "Next >" passes
 * List2, in order, to the wizard as the chosen columns and shows the new-table page.
 */
#include "pages/form3.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

#include "core/errortrap.h"
#include "db/resultmodel.h"
#include "pages/listroutines.h"
#include "pages/pagewidgets.h"
#include "shell/messages.h"
#include "shell/wizard.h"

Form3::Form3(Wizard& wizard) : Page(wizard, QStringLiteral("Form3"), 5880, 4965)
{
    Label2 = MakeLabel(this, QStringLiteral("Label2"), QStringLiteral(" Preview:"), {240, 120, 3855, 255});
    DataGrid1 = MakeGrid(this, QStringLiteral("DataGrid1"), {120, 480, 5640, 1360});
    Label1 = MakeLabel(this, QStringLiteral("Label1"), QStringLiteral(" Which fields contain duplicate information?"),
                       {240, 2040, 4695, 255});
    List1 = MakeList(this, QStringLiteral("List1"), {120, 2400, 2535, 1860});
    PushButton5 = MakeButton(this, QStringLiteral("PushButton5"), QStringLiteral(">"), {2700, 2428, 495, 345});
    PushButton6 = MakeButton(this, QStringLiteral("PushButton6"), QStringLiteral(">>"), {2700, 2908, 495, 345});
    PushButton7 = MakeButton(this, QStringLiteral("PushButton7"), QStringLiteral("<"), {2700, 3388, 495, 345});
    PushButton8 = MakeButton(this, QStringLiteral("PushButton8"), QStringLiteral("<<"), {2700, 3868, 495, 345});
    List2 = MakeList(this, QStringLiteral("List2"), {3240, 2400, 2520, 1860});
    PushButton2 = MakeButton(this, QStringLiteral("PushButton2"), QStringLiteral("< Back"), {120, 4440, 2775, 405});
    PushButton3 = MakeButton(this, QStringLiteral("PushButton3"), QStringLiteral("Next >"), {3000, 4440, 2760, 405});
    for (QPushButton* b : {PushButton2, PushButton3, PushButton5, PushButton6, PushButton7, PushButton8})
        addHandArea(b);
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2), static_cast<QWidget*>(List1),
                       static_cast<QWidget*>(List2), static_cast<QWidget*>(DataGrid1)})
        addResetArea(w);

    connect(PushButton5, &QPushButton::clicked, this, &Form3::PushButton5_Click);
    connect(PushButton6, &QPushButton::clicked, this, &Form3::PushButton6_Click);
    connect(PushButton7, &QPushButton::clicked, this, &Form3::PushButton7_Click);
    connect(PushButton8, &QPushButton::clicked, this, &Form3::PushButton8_Click);
    connect(PushButton3, &QPushButton::clicked, this, &Form3::PushButton3_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form3::PushButton2_Click);
    connect(List1, &QListWidget::itemDoubleClicked, this, &Form3::List1_DblClick);
    connect(List2, &QListWidget::itemDoubleClicked, this, &Form3::List2_DblClick);
}

// Defined here, where ResultModel is a complete type, so the unique_ptr member can delete it.
Form3::~Form3() = default;

void Form3::Form_Load()
{
    preparePage();
}

// Takes twelve step numbers, firstLine to firstLine + 22, with the two tests at firstLine and
// firstLine + 10. moveOne passes 106, so its steps run from 106 to 128, just below its own 130.
// moveAll passes 112, so its steps run from 112 to 134.
void Form3::RefreshMoveButtons(ErrorTrap& trap, int firstLine)
{
    const int l = firstLine;
    if (trap.test(l, [&] { return List1->count() == 0; })) {
        trap.step(l + 2, [&] { PushButton5->setEnabled(false); });
        trap.step(l + 4, [&] { PushButton6->setEnabled(false); });
    } else {
        trap.step(l + 6, [&] { PushButton5->setEnabled(true); });
        trap.step(l + 8, [&] { PushButton6->setEnabled(true); });
    }
    if (trap.test(l + 10, [&] { return List2->count() == 0; })) {
        trap.step(l + 12, [&] { PushButton7->setEnabled(false); });
        trap.step(l + 14, [&] { PushButton8->setEnabled(false); });
        trap.step(l + 16, [&] { PushButton3->setEnabled(false); });
    } else {
        trap.step(l + 18, [&] { PushButton7->setEnabled(true); });
        trap.step(l + 20, [&] { PushButton8->setEnabled(true); });
        trap.step(l + 22, [&] { PushButton3->setEnabled(true); });
    }
}

// The same rule without steps, for the double-click path. A change to one form must be made to the
// other.
void Form3::RefreshMoveButtons()
{
    const bool available = List1->count() > 0;
    PushButton5->setEnabled(available);
    PushButton6->setEnabled(available);
    const bool chosen = List2->count() > 0;
    PushButton7->setEnabled(chosen);
    PushButton8->setEnabled(chosen);
    PushButton3->setEnabled(chosen);
}

// The grid is pointed at the new model first. The move then deletes the old model, which the grid
// no longer uses.
void Form3::setPreview(std::unique_ptr<ResultModel> model)
{
    DataGrid1->setModel(model.get());
    // Deleted only after the grid has let go of it.
    m_preview = std::move(model);
}

void Form3::PushButton5_Click()
{
    moveOne(List1, List2, QStringLiteral("PushButton5_Click"));
}

void Form3::PushButton7_Click()
{
    moveOne(List2, List1, QStringLiteral("PushButton7_Click"));
}

void Form3::PushButton6_Click()
{
    moveAll(List1, List2, QStringLiteral("PushButton6_Click"));
}

void Form3::PushButton8_Click()
{
    moveAll(List2, List1, QStringLiteral("PushButton8_Click"));
}

// Without a selection, only the step 130 message is shown. Otherwise the selected item's text is
// appended to the end of the target before it is taken from the source.
void Form3::moveOne(QListWidget* source, QListWidget* target, const QString& handler)
{
    ErrorTrap trap(LocationTag(objectName(), handler), ReportOn(this));
    if (trap.test(100, [&] { return SelectedRow(source) < 0; })) {
        trap.step(130, [&] { Messages::current().inform(this, QStringLiteral("Please select a field first.")); });
        return;
    }
    trap.step(102, [&] { target->addItem(SelectedText(source)); });
    // The source row is read again, and the selection is unchanged because only the target gained
    // an item.
    trap.step(104, [&] { TakeListItem(source, SelectedRow(source)); });
    RefreshMoveButtons(trap, 106);
}

// Copies first, then removes, so a failure partway through the copy leaves the source whole.
void Form3::moveAll(QListWidget* source, QListWidget* target, const QString& handler)
{
    ErrorTrap trap(LocationTag(objectName(), handler), ReportOn(this));
    // The target keeps its items; the moved ones follow them in source order.
    int count = 0;
    trap.step(100, [&] { count = source->count(); });
    for (int i = 0; i < count; ++i)
        trap.step(102, [&] { target->addItem(source->item(i)->text()); });
    // Step 104 closes the loop.
    trap.step(106, [&] { count = source->count(); });
    for (int i = count - 1; i >= 0; --i)
        trap.step(108, [&] { TakeListItem(source, i); });
    // Step 110 closes the loop.
    RefreshMoveButtons(trap, 112);
}

void Form3::List1_DblClick()
{
    moveSelectedWithoutTrap(List1, List2);
}

void Form3::List2_DblClick()
{
    moveSelectedWithoutTrap(List2, List1);
}

// No selection means no change. Otherwise the row is moved as moveOne does, with no trap and no
// message.
void Form3::moveSelectedWithoutTrap(QListWidget* source, QListWidget* target)
{
    const int row = SelectedRow(source);
    if (row < 0)
        return;
    target->addItem(source->item(row)->text());
    TakeListItem(source, row);
    RefreshMoveButtons();
}

// Only List2 is read. The available list plays no part in what is passed on.
void Form3::PushButton3_Click()
{
    ErrorTrap trap(LocationTag(objectName(), QStringLiteral("PushButton3_Click")), ReportOn(this));
    // Steps 100 to 104 stay unused: nothing needs preparing before the chosen columns are gathered.
    QStringList chosen;
    trap.step(106, [&] { chosen.clear(); });
    int count = 0;
    trap.step(108, [&] { count = List2->count(); });
    // Every chosen item is added under the same step number 110, in List2's order, which is the
    // order the wizard receives.
    for (int i = 0; i < count; ++i)
        trap.step(110, [&] { chosen.append(List2->item(i)->text()); });
    // Step 112 closes the loop. The wizard joins them with ", " and keeps the list too: the joined text
    // cannot tell a name holding ", " from two names, so the engine takes the list.
    trap.step(114, [&] { wizard().setChosenColumns(chosen); });
    // The new-table page is shown before this one hides.
    trap.step(116, [&] { wizard().page(WizardPage::NewTable).show(); });
    trap.step(118, [&] { hide(); });
}

// "< Back" shows the table page, then hides this one. The lists are left as they are.
void Form3::PushButton2_Click()
{
    ErrorTrap trap(LocationTag(objectName(), QStringLiteral("PushButton2_Click")), ReportOn(this));
    trap.step(100, [&] { wizard().page(WizardPage::Tables).show(); });
    trap.step(102, [&] { hide(); });
}
