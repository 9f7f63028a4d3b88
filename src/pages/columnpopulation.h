#pragma once

#include <functional>

class DbResultSet;
class DbSession;
class ErrorTrap;
class Wizard;

// The line labels under which a caller's error reports name the steps of PopulateColumnPage. Each
// caller numbers the population within its own handler, so the same step has a different label in each.
struct PopulationLabels
{
    int cursorLocation;      // the connection's cursor location: client
    int openConnection;      // connect with the current connection fields
    int emptyList;           // empty the available columns
    int detachGrid;          // the preview grid lets go of its rows
    int cursorLocationAgain; // the cursor location once more, on the open connection
    int openPreview;         // the preview's rows
    int bindGrid;            // the grid shows them
    int openColumns;         // the column names
    int rowTest;             // the row loop: end of the column names?
    int rowYield;
    int rowAppend;
    int rowNext;
    int refreshButtons; // the first of the twelve labels of the button-state rule
    int selectFirst;    // select the first available column
    int closeColumns;
    int removeChosen; // take the chosen columns out of the available ones
};

// The table page's "Next >" and the new-table page's "< Back".
inline constexpr PopulationLabels kTablePageNextLabels{110, 112, 116, 118, 120, 122, 124, 126,
                                                       128, 130, 132, 134, 136, 160, 162, 164};
inline constexpr PopulationLabels kNewTablePageBackLabels{106, 108, 110, 112, 114, 116, 118, 120,
                                                          122, 124, 126, 128, 130, 154, 156, 162};

// Steps a caller runs inside the population, under its own labels.
struct CallerSteps
{
    // After connecting, before anything on the column page changes (the table page records its choice).
    std::function<void()> afterConnect = {};
    // After the column names are read, before the chosen columns are taken out of them (the new-table
    // page shows the column page here, so that the last step runs while it is visible).
    std::function<void()> beforeRemoval = {};
};

// Fills the column page for the wizard's SelectedTable: the preview grid and the available columns,
// without those already chosen. Runs inside the calling handler's trap: every failing step is reported
// under the caller's tag and labels and the population goes on, so the page is always left as complete
// as it could be made. The caller makes the connection and the two result sets; the preview's rows stay
// with the grid, the rest is closed here or when the caller's objects go.
void PopulateColumnPage(Wizard& wizard, ErrorTrap& trap, const PopulationLabels& labels, DbSession& connection,
                        DbResultSet& preview, DbResultSet& columns, const CallerSteps& callerSteps = {});
