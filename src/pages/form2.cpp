/*
 * Builds the table page and fills its list with the names returned by the dialect's table-list
 * query, reading each name from the first field. Form_Load opens a session of its own and disables
 * the page under the hourglass while it reads. A local guard re-enables the page however the
 * method leaves. "Next >" hands the wizard, the trap and three locals to PopulateColumnPage, whose
 * afterConnect hook records the selected table as step 114. "< Back" shows the connection page.
 */
#include "pages/form2.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>

#include "core/errortrap.h"
#include "core/uiyield.h"
#include "db/dbresultset.h"
#include "pages/columnpopulation.h"
#include "pages/listroutines.h"
#include "pages/pagewidgets.h"
#include "shell/messages.h"
#include "shell/windowroutines.h"
#include "shell/wizard.h"

Form2::Form2(Wizard& wizard) : Page(wizard, QStringLiteral("Form2"), 5880, 2685)
{
    Frame1 = MakeFrame(this, QStringLiteral("Frame1"),
                       QStringLiteral("Which table do you want to search for duplicate field values?"),
                       {120, 120, 5640, 1935});
    List1 = MakeList(Frame1, QStringLiteral("List1"), {240, 300, 5160, 1410});
    PushButton2 = MakeButton(this, QStringLiteral("PushButton2"), QStringLiteral("< Back"), {120, 2160, 2775, 405});
    PushButton3 = MakeButton(this, QStringLiteral("PushButton3"), QStringLiteral("Next >"), {3000, 2160, 2760, 405});
    addHandArea(PushButton2);
    addHandArea(PushButton3);
    addResetArea(Frame1);
    addResetArea(List1);

    connect(PushButton3, &QPushButton::clicked, this, &Form2::PushButton3_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form2::PushButton2_Click);
}

void Form2::Form_Load()
{
    DbSession connection;
    preparePage();
    // The cursor location is set before Open, on a connection that is not yet open.
    connection.setCursorLocation(adUseClient);
    // A failure here throws before the page is disabled, so the guard below is not yet needed.
    connection.Open(BuildConnectionString(wizard().connectionSettings()));

    setMousePointer(Hourglass);
    setEnabled(false);
    // Whatever happens while the list is read, the page must not stay disabled under the hourglass.
    struct Restore
    {
        Form2* page;
        ~Restore()
        {
            page->setEnabled(true);
            page->setMousePointer(DefaultPointer);
        }
    } restore{this};

    DbResultSet tables = connection.Execute(connection.dialect().tableList());
    const int count = tables.RecordCount();
    List1->clear();
    UiYield yield;
    // Rows are read from 1 to count, one MoveNext each, so count alone decides how many names are
    // added.
    for (int i = 1; i <= count; ++i) {
        // Lets pending events run between rows, which is how a window can be closed in the middle
        // of the loop.
        yield();
        // Closing a window ends the program: no further statement is sent for a list no one will see.
        if (wizard().ending())
            return;
        // A null value becomes an empty name instead of failing the conversion.
        List1->addItem(ValueOrDefault(tables.Fields(0).Value(), QString()).toString());
        tables.MoveNext();
    }
    tables.Close();
    connection.Close();
    // Preselecting the first table gives "Next >" a selection. An empty list has none, and "Next
    // >" then asks for one.
    if (List1->count() > 0)
        List1->setCurrentRow(0);
}

bool Form2::listsTable(const QString& name) const
{
    return ListContains(List1, name);
}

void Form2::PushButton3_Click()
{
    ErrorTrap trap(LocationTag(objectName(), QStringLiteral("PushButton3_Click")), ReportOn(this));
    // Steps 100 to 104 make the connection and the two result sets the column page is filled with.
    DbSession connection;
    DbResultSet preview;
    DbResultSet columns;
    // With no selection, only the step 172 message is shown and nothing else runs.
    if (trap.test(106, [&] { return SelectedRow(List1) < 0; })) {
        trap.step(172, [&] { Messages::current().inform(this, QStringLiteral("Please select a table")); });
        return;
    }
    trap.step(108, [&] { setMousePointer(Hourglass); });
    // The selected table is recorded right after the connection is made, while the list still
    // holds the user's choice.
    PopulateColumnPage(wizard(), trap, kTablePageNextLabels, connection, preview, columns, {.afterConnect = [&] {
                           trap.step(114, [&] { wizard().setSelectedTable(SelectedText(List1)); });
                       }});
    // The column page is shown before this one hides, then the pointer is restored.
    trap.step(166, [&] { wizard().page(WizardPage::Columns).show(); });
    trap.step(168, [&] { hide(); });
    trap.step(170, [&] { setMousePointer(DefaultPointer); });
}

void Form2::PushButton2_Click()
{
    ErrorTrap trap(LocationTag(objectName(), QStringLiteral("PushButton2_Click")), ReportOn(this));
    trap.step(100, [&] { wizard().page(WizardPage::Connection).show(); });
    trap.step(102, [&] { hide(); });
}
