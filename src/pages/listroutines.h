#pragma once

#include <QList>
#include <QString>

class QListWidget;

// The list routines of the column page: list subtraction and selection helpers. GUI thread only.

// Removes from a every item whose text equals (exactly, case counting) the text of some item of b; b is
// left alone. Yields to the user interface while it scans a. Clears a's selection if the selected item
// goes.
void RemoveListedItems(QListWidget* a, QListWidget* b);

// The values with repeats removed, each kept at its last occurrence, in input order.
QList<int> DistinctValues(const QList<int>& values);

// The row of a list's selected item, or -1 when none is selected.
int SelectedRow(const QListWidget* list);
// The text of the selected item. Throws std::runtime_error when none is selected.
QString SelectedText(const QListWidget* list);
// Removes the item at row; if it was the selected one, the list is left without a selection (the list
// widget would otherwise move the selection to a neighbour).
void TakeListItem(QListWidget* list, int row);
