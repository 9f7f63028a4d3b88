#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QTimer>

#include "core/errortrap.h"
#include "engine/dedupcopy.h"
#include "shell/page.h"

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStandardItemModel;
class QPushButton;
class QTableView;
class BackgroundRun;
class ResultModel;

// The new-table page: the new table's name, "Finish" to build the de-duplicated copy, and the result in a
// grid. One de-duplication per start of the program: after a successful run "Finish" reads "Exit".
// The run goes on a thread of its own: while it is under way the page stays live and shows what the run is
// doing and for how long, the name and "< Back" are disabled, and "Finish" reads "Cancel". Closing the
// window then asks whether to stop the run; the program ends once it has stopped.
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
    // "Options...": how rows are matched, which row stays, where the removed rows go; remembered.
    void OptionsButton_Click();
    // "Preview": what "Finish" would do with the options, without writing anything; the counts below the
    // name and the first groups of duplicates in the grid.
    void PreviewButton_Click();

    State state() const { return m_state; }

    // Whether a table in the way of the run may be replaced: asked of the user (Yes/No, default No).
    bool ReplaceTable(const QString& table, bool removedRows);

    QLabel* Label1;
    QLineEdit* Text1;
    QFrame* Line1;
    QPushButton* PushButton2;
    QPushButton* PushButton4;
    QTableView* DataGrid1;
    // What the run is doing while it works, and what it did once it is over.
    QLabel* StatusLabel;
    QProgressBar* ProgressBar;
    QPushButton* OptionsButton;
    QPushButton* PreviewButton;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    DedupRequest requestOfThePage(bool dryRun) const;
    bool mayRun(const DedupRequest& request);
    void showPreview(const DedupRequest& request, const DedupResult& result);
    DedupResult runInBackground(const DedupRequest& request, const ErrorReporter& reporter);
    void cancelRun();
    void showNewTable(const DedupRequest& request);
    void tellOutcome(const DedupRequest& request, const DedupResult& result, bool done);
    void showOptions();
    void setState(State state);
    void showProgress(const DedupProgress& progress);
    void showStatus();
    void setRunning(bool running);
    void setStatus(const QString& text, const QString& more = {});

    State m_state = State::Ready;
    bool m_closeRequested = false;
    std::unique_ptr<ResultModel> m_result;
    std::unique_ptr<QStandardItemModel> m_preview;
    BackgroundRun* m_run = nullptr; // while a run is under way
    DedupProgress m_progress;
    QElapsedTimer m_stageClock;
    QTimer m_clock; // refreshes how long the stage has taken
};
