#pragma once

#include <QList>
#include <QString>

#include "db/dbresultset.h"
#include "engine/dedupcopy.h"
#include "engine/duplicategroups.h"
#include "engine/runfacts.h"
#include "engine/writeplan.h"

class CancelToken;
class ErrorTrap;

// One run of BuildDeduplicatedCopy: its connection, what it learned there, and the steps the run's shapes
// (dedupcopy.cpp) are made of. Each step runs under the trap with its own line (the numbers are what error
// reports show): a step that later steps depend on stops the run when it fails, and every step is skipped
// once the run has stopped. The writing statements come from a WritePlan, which a dry run shows instead.
// Lives for one run, on the calling thread.
class DedupRun
{
public:
    DedupRun(const DedupRequest& request, ErrorTrap& trap, const DedupProgressFn& progress, CancelToken* cancel,
             const ReplaceQuestionFn& askToReplace);

    // Steps 100-116: the run's objects and the connection's settings.
    void prepare();
    // Step 118: connects (waiting while another run in the same schema is under way, where runs wait for
    // each other) and learns what the run needs (RunSetup); a refusal ends the run with the result saying
    // so and nothing reported. False when the run has stopped.
    bool connect();
    const RunFacts& facts() const { return m_facts; }
    bool dryRun() const { return m_request.options.dryRun; }
    bool stopped() const;

    // Steps 120-148: reads the keys of rows (the chosen table's by the snapshot that the copy then uses, or
    // the numbered copy's) with the name of each row, and finds the names of the rows whose key repeats one
    // ranked before it.
    void findDuplicates(const RowSource& rows);
    // Server plan, step 120: the chosen table's rows counted, in the snapshot the copy then uses.
    void countRows();
    // Sends a plan's statements, each as the step of its line; false when the run has stopped.
    bool send(const StatementPlan& plan);
    // The rows found to repeat named to the engine where it takes them as a function of the connection
    // (the plan's statements name them where it takes a table).
    bool nameDuplicatesByFunction();
    // The new table holds exactly its rows from here on: a Cancel that comes later changes nothing.
    void tableFinished();
    WritePlan plan() const { return WritePlan(m_facts, m_request.options); }
    QString groupingKey() const;
    const QList<qint64>& duplicates() const { return m_duplicates; }
    bool indexMade() const { return m_indexMade; }

    // A dry run's findings: the groups counted by the database (server plan) or as the search found them,
    // the first few read, and the statements a run would send.
    void sampleGroups();
    void findSampleGroups();
    // Step 180 and the result: the new table's rows open for the grid when they could be read, what was
    // made, and after a run that did not finish, what the database holds. A cancelled run first removes
    // what it made.
    DedupResult finish();

private:
    void tell(DedupStage stage);
    void checkCancel() const;
    void watchLockWaits();
    void beginSnapshot();
    void sendOne(const PlannedStatement& statement);
    void dropOwnTable(const TableName& table);
    void wroteTables();
    void commitSnapshot();
    void endSnapshot();
    void removeWhatWasMade();

    const DedupRequest& m_request;
    ErrorTrap& m_trap;
    const DedupProgressFn& m_progress;
    CancelToken* m_cancel;
    const ReplaceQuestionFn& m_askToReplace;
    const int m_failuresBefore;
    DbSession m_session;
    RunFacts m_facts;
    DedupProgress m_state;
    DedupResult m_result; // its rows serve the key query first, then the final read
    // The names of the rows that repeat an earlier row, highest first; a dry run's first groups.
    QList<qint64> m_duplicates;
    QList<DuplicateGroups::Group> m_samples;
    qint64 m_rowsCopied = -1;     // the new table's rows as the copy that made them reported them
    bool m_othersWaiting = false; // other runs in the schema wait for this one
    bool m_inSnapshot = false;    // the key read's snapshot, open until the copy commits it
    bool m_sequenceMade = false;
    bool m_indexMade = false;
    bool m_finished = false;        // the new table holds exactly its rows
    bool m_wroteInSnapshot = false; // a table was made or dropped inside the snapshot, so a rollback undoes it
    bool m_tablesCommitted = false; // a table was made or dropped for good (or the commit of one was sent)
    bool m_droppedOld = false;      // a table of the new name that was there was dropped, for good
    bool m_commitSent = false;      // the snapshot's commit was sent: what it filled may be there for good
};
