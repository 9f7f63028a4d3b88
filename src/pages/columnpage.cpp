/*
 * Fills the column page from the chosen table through a chain of steps run in the caller's trap,
 * and gives the list helpers it and other pages use. PopulateColumnPage connects, binds the
 * preview grid, reads the column names into List1 while yielding to the interface, and finally
 * takes out of List1 every name already in List2. RemoveListedItems gathers the matching indices
 * first, makes them distinct with DistinctValues, then removes them highest first through
 * TakeListItem. SelectedRow and SelectedText read a list's selection, with -1 or an exception when
 * nothing is selected.
 */
#include "columnpage.h"

#include <algorithm>
#include <stdexcept>

#include <QListWidget>
#include <QSet>
#include <QTableView>

#include "../db/connectionstring.h"
#include "../db/dbsession.h"
#include "../db/resultmodel.h"
#include "../shell/errortrap.h"
#include "../shell/mainroutines.h"
#include "../shell/uiyield.h"
#include "../shell/wizard.h"
#include "form3.h"

void PopulateColumnPage(Wizard& wizard, ErrorTrap& trap, const PopulationLabels& labels, DbSession& connection,
                        DbResultSet& preview, DbResultSet& columns, const CallerSteps& callerSteps)
{
    // The page is made on first use, which is its first population.
    Form3& page = wizard.form3();
    const QString& table = wizard.SelectedTable;

    // The client cursor location is set before the connection opens, and again once it is open.
    trap.step(labels.cursorLocation, [&] { connection.setCursorLocation(adUseClient); });
    trap.step(labels.openConnection, [&] { connection.Open(BuildConnectionString(wizard.connectionSettings())); });
    if (callerSteps.afterConnect)
        callerSteps.afterConnect();

    trap.step(labels.emptyList, [&] { page.List1->clear(); });
    trap.step(labels.detachGrid, [&] { page.setPreview(nullptr); });
    trap.step(labels.cursorLocationAgain, [&] { connection.setCursorLocation(adUseClient); });
    trap.step(labels.openPreview,
              [&] { preview.Open(connection.dialect().preview(table), connection, adOpenDynamic, adLockOptimistic); });
    trap.step(labels.bindGrid, [&] {
        page.setPreview(preview.DataSource());
        // The grid reads its rows by itself; an unfinished read here would hold the SQLite file's lock.
        preview.Close();
    });
    trap.step(labels.openColumns, [&] {
        columns.Open(connection.dialect().columnList(table), connection, adOpenDynamic, adLockOptimistic);
    });

    UiYield yield;
    // Each column name takes three trapped steps, and the loop ends when the result set reaches
    // its end.
    trap.loopWhile(
        labels.rowTest, [&] { return !columns.Eof(); },
        [&] {
            trap.step(labels.rowYield, [&] { yield(); });
            trap.step(labels.rowAppend,
                      [&] { page.List1->addItem(ValueOrDefault(columns.Fields(0).Value(), QString()).toString()); });
            trap.step(labels.rowNext, [&] { columns.MoveNext(); });
        });

    page.RefreshMoveButtons(trap, labels.refreshButtons);
    trap.step(labels.selectFirst, [&] {
        if (page.List1->count() > 0)
            page.List1->setCurrentRow(0);
    });
    trap.step(labels.closeColumns, [&] { columns.Close(); });

    if (callerSteps.beforeRemoval)
        callerSteps.beforeRemoval();
    // Runs last, so the available list then holds only the columns not yet chosen.
    trap.step(labels.removeChosen, [&] { RemoveListedItems(page.List1, page.List2); });
}

void RemoveListedItems(QListWidget* a, QListWidget* b)
{
    // Indices first, removal after: nothing moves while a is scanned.
    QList<int> matches;
    const int count = a->count();
    UiYield yield;
    // Every item of a is compared with every item of b, yielding once per item of a.
    for (int i = 0; i < count; ++i) {
        yield();
        for (int j = 0; j < b->count(); ++j) {
            if (b->item(j)->text() == a->item(i)->text())
                matches.append(i);
        }
    }
    // An item of a matching several equal items of b is collected more than once; this keeps each
    // index once.
    matches = DistinctValues(matches);
    // Highest first, so every lower index stays valid.
    for (auto it = matches.crbegin(); it != matches.crend(); ++it)
        TakeListItem(a, *it);
}

// Worked case: 3, 1, 3, 2 read backwards keeps 2, 3, 1, reversed to 1, 3, 2, so each value stands
// where it last occurred.
QList<int> DistinctValues(const QList<int>& values)
{
    // Walking backwards meets each value's last occurrence first.
    QList<int> kept;
    QSet<int> seen;
    for (auto it = values.crbegin(); it != values.crend(); ++it) {
        if (!seen.contains(*it)) {
            seen.insert(*it);
            kept.append(*it);
        }
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

int SelectedRow(const QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    // The first of the selected items gives the row; with none selected the result is -1.
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

QString SelectedText(const QListWidget* list)
{
    const int row = SelectedRow(list);
    if (row < 0)
        throw std::runtime_error("No item of the list is selected.");
    return list->item(row)->text();
}

void TakeListItem(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    if (!item)
        throw std::runtime_error("The list has no item at that position.");
    // After a selected item is taken, the selection and current row are cleared so no other item
    // is left current in its place.
    const bool wasSelected = item->isSelected();
    delete list->takeItem(row);
    if (wasSelected) {
        list->clearSelection();
        list->setCurrentRow(-1);
    }
}
