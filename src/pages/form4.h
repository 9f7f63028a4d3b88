#pragma once

#include <memory>

#include "shell/page.h"

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class ResultModel;
struct DedupProgress;

// The proposed name for the copy of a table: the name followed by "2", or by "Two" when it already ends
// in "2".
QString ProposeNewName(const QString& table);

// The new-table page: the new table's name, "Finish" to build the de-duplicated copy, and the result in a
// grid. One de-duplication per start of the program: after a successful run "Finish" reads "Exit".
// While a run is in progress the name, "Finish" and "< Back" are disabled, the page shows how far the run
// is, and closing the window ends the program only once the run is over.
class Form4 : public Page
{
    Q_OBJECT
public:
    enum class State { Ready, Running, Done };

    explicit Form4(Wizard& wizard);
    ~Form4() override;

    // The common page preparation and the proposed name; runs once, at the first show.
    void Form_Load();

    // "Finish" (or "Exit" after a completed run).
    void PushButton4_Click();
    // "< Back": fills the column page again and returns to it.
    void PushButton2_Click();

    State state() const { return m_state; }

    QLabel* Label1;
    QLineEdit* Text1;
    QFrame* Line1;
    QPushButton* PushButton2;
    QPushButton* PushButton4;
    QTableView* DataGrid1;
    // What the run is doing while it works, and what it did once it is over.
    QLabel* StatusLabel;
    QProgressBar* ProgressBar;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showProgress(const DedupProgress& progress);
    void setRunning(bool running);

    State m_state = State::Ready;
    bool m_closeRequested = false;
    std::unique_ptr<ResultModel> m_result;
};
