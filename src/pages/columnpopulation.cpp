/*
 * Fills the column page for the wizard's chosen table, step by step inside the caller's trap, so a
 * failing step is reported under the caller's labels and the rest still runs. It connects, binds
 * the preview grid and closes the preview, reads the column names into the available list, records
 * them on the wizard, then takes out the columns already chosen. The row loop also stops once the
 * wizard is ending, and the population returns before touching the page further.
 */
#include "pages/columnpopulation.h"

#include <QListWidget>

#include "core/errortrap.h"
#include "core/uiyield.h"
#include "db/connectionstring.h"
#include "db/dbresultset.h"
#include "db/resultmodel.h"
#include "pages/form3.h"
#include "pages/listroutines.h"
#include "shell/wizard.h"

void PopulateColumnPage(Wizard& wizard, ErrorTrap& trap, const PopulationLabels& labels, DbSession& connection,
                        DbResultSet& preview, DbResultSet& columns, const CallerSteps& callerSteps)
{
    // The page is made on first use, which is its first population.
    Form3& page = wizard.form3();

    trap.step(labels.cursorLocation, [&] { connection.setCursorLocation(adUseClient); });
    trap.step(labels.openConnection, [&] { connection.Open(BuildConnectionString(wizard.connectionSettings())); });
    if (callerSteps.afterConnect)
        callerSteps.afterConnect();

    trap.step(labels.emptyList, [&] { page.List1->clear(); });
    trap.step(labels.detachGrid, [&] { page.setPreview(nullptr); });
    trap.step(labels.cursorLocationAgain, [&] { connection.setCursorLocation(adUseClient); });
    trap.step(labels.openPreview, [&] {
        preview.Open(connection.dialect().preview(wizard.SelectedTable()), connection, adOpenDynamic, adLockOptimistic);
    });
    trap.step(labels.bindGrid, [&] {
        page.setPreview(preview.DataSource());
        // The grid reads its rows by itself; an unfinished read here would hold the SQLite file's lock.
        preview.Close();
    });
    trap.step(labels.openColumns, [&] {
        columns.Open(connection.dialect().columnList(wizard.SelectedTable()), connection, adOpenDynamic,
                     adLockOptimistic);
    });

    UiYield yield;
    // The names are also kept here, so the wizard receives exactly what the list was given.
    QStringList read;
    // Closing a window ends the program: the loop stops there, and nothing more is sent.
    trap.loopWhile(
        labels.rowTest, [&] { return !wizard.ending() && !columns.Eof(); },
        [&] {
            trap.step(labels.rowYield, [&] { yield(); });
            trap.step(labels.rowAppend, [&] {
                read << ValueOrDefault(columns.Fields(0).Value(), QString()).toString();
                page.List1->addItem(read.last());
            });
            trap.step(labels.rowNext, [&] { columns.MoveNext(); });
        });

    // An ending wizard leaves the column list unrecorded and skips every step after the loop,
    // including closing the column result set, which is left to the caller's objects.
    if (wizard.ending())
        return;
    // Recorded before the chosen columns are removed, so the wizard holds every column of the
    // table.
    wizard.setTableColumns(read);
    page.RefreshMoveButtons(trap, labels.refreshButtons);
    trap.step(labels.selectFirst, [&] {
        if (page.List1->count() > 0)
            page.List1->setCurrentRow(0);
    });
    trap.step(labels.closeColumns, [&] { columns.Close(); });

    if (callerSteps.beforeRemoval)
        callerSteps.beforeRemoval();
    trap.step(labels.removeChosen, [&] { RemoveListedItems(page.List1, page.List2); });
}
