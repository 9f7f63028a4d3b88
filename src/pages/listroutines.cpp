/*
 * Helpers for the column page's lists. RemoveListedItems gathers the indices of a whose text
 * occurs in b, narrows them with DistinctValues, then deletes them one by one through
 * TakeListItem, which also drops the selection when it takes the selected item. SelectedText
 * builds on SelectedRow and throws where SelectedRow would give -1.
 */
#include "pages/listroutines.h"

#include <algorithm>
#include <stdexcept>

#include <QListWidget>
#include <QSet>

#include "core/uiyield.h"

void RemoveListedItems(QListWidget* a, QListWidget* b)
{
    // Indices first, removal after: nothing moves while a is scanned.
    QList<int> matches;
    const int count = a->count();
    // yield() runs once for each item of a, before that item is compared with all of b.
    UiYield yield;
    for (int i = 0; i < count; ++i) {
        yield();
        for (int j = 0; j < b->count(); ++j) {
            // An item of a that equals several items of b is added once per match, so "x" at index
            // 2 with two "x" in b gives [2, 2]. Because i only grows, the list stays ascending.
            if (b->item(j)->text() == a->item(i)->text())
                matches.append(i);
        }
    }
    matches = DistinctValues(matches);
    // Highest first, so every lower index stays valid.
    for (auto it = matches.crbegin(); it != matches.crend(); ++it)
        TakeListItem(a, *it);
}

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
    // Example: [3, 1, 3, 2] read backwards keeps 2, 3, 1 and skips the earlier 3; reversed, that
    // is [1, 3, 2].
    std::reverse(kept.begin(), kept.end());
    return kept;
}

int SelectedRow(const QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    // Only the first selected item counts; the page's lists allow a single selection.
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
    const bool wasSelected = item->isSelected();
    // takeItem hands the item to the caller, so it is deleted here.
    delete list->takeItem(row);
    if (wasSelected) {
        // Clearing the current row as well keeps the widget from making a neighbour current.
        list->clearSelection();
        list->setCurrentRow(-1);
    }
}
