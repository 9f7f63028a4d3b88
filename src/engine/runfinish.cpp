#include "engine/deduprun.h"

#include "core/canceltoken.h"
#include "core/errortrap.h"
#include "engine/runoutcome.h"

// How a run ends: what it made is read for the grid, or, after a stop, rolled back or removed, and the result
// says what the database holds.

DedupResult DedupRun::finish()
{
    // Nothing from here on may be interrupted: the clean-up must finish. The session may outlive the run
    // (with the rows for the grid), so it stops telling the run about lock waits.
    if (m_cancel)
        m_cancel->setInterrupt({});
    if (m_session.isOpen())
        m_session.watchLockWaits({});
    endSnapshot();
    // Where the tables were made, empty, before the snapshot (Capability::DefinitionsCommit), a run that stopped
    // before its commit leaves them empty: they go, as a rollback takes them elsewhere. After the commit was sent
    // they may hold rows for good (in place, the rows deleted from the chosen table).
    const bool leftEmpty = m_facts.dialect && m_facts.dialect->supports(Capability::DefinitionsCommit) && !m_commitSent;
    if (!m_finished && (m_trap.cancelled() || leftEmpty))
        removeWhatWasMade();
    if (m_othersWaiting) {
        try {
            m_session.Execute(m_facts.dialect->letOtherRunsGoOn());
        } catch (const DbError&) {
            // The server lets go when the connection closes.
        }
    }
    DbResultSet& rows = m_result.rows;
    // In place, the table the run made is that of the removed rows; the chosen table, which other sessions may
    // write again once the run has committed, is not counted.
    const bool inPlace = m_request.options.inPlace;
    const bool read = !dryRun() && m_finished && m_trap.step(180, [&] {
        tell(DedupStage::Finishing);
        m_session.checkFileInPlace();
        rows.setReadOnce(false); // the grid reads these rows
        // A copy that left the rows found out of the table read by identity holds exactly the others (in
        // place, the table of the removed rows holds those found): counting them again would read it all.
        if (m_facts.plan == RunPlan::Client && m_facts.numbering == RowNumbering::RowIdentity)
            rows.setKnownCount(inPlace ? m_duplicates.size() : m_state.rowsRead - m_duplicates.size());
        else if (m_rowsCopied > 0 && !inPlace)
            rows.setKnownCount(m_rowsCopied); // the copy said how many (Qt's driver says 0 past 2^31 - 1)
        rows.Open(m_facts.dialect->selectAll(inPlace ? m_facts.removedTo : m_facts.newTable), m_session);
        m_result.rowsInNewTable = rows.RecordCount();
        m_result.newTableRead = true;
    });
    if (!read)
        rows.Close(); // never hand the key query to the grid

    m_result.rowsRead = m_state.rowsRead;
    m_result.duplicatesRemoved = m_facts.numbersACopy() ? m_state.rowsDeleted : m_duplicates.size();
    if (m_facts.plan == RunPlan::Server && inPlace && !dryRun())
        m_result.duplicatesRemoved = m_result.rowsInNewTable;
    else if (m_facts.plan == RunPlan::Server)
        m_result.duplicatesRemoved = dryRun() ? m_state.rowsDeleted : m_result.rowsRead - m_result.rowsInNewTable;
    if (inPlace && !dryRun())
        m_result.rowsInNewTable = m_result.rowsRead - m_result.duplicatesRemoved;
    if (dryRun())
        m_result.rowsInNewTable = m_result.rowsRead - m_result.duplicatesRemoved;
    const bool noFailure = !m_trap.stopped() && m_trap.failures() == m_failuresBefore;
    m_result.finished = m_finished;
    m_result.commitSent = m_commitSent;
    m_result.completed = noFailure && (m_finished || dryRun());
    m_result.cancelled = m_trap.cancelled() && !m_finished;
    m_result.oldTableDropped = m_droppedOld;
    if (!m_result.completed && !m_result.refused && !dryRun()) {
        if (m_tablesCommitted) {
            CheckWhatIsLeft(m_session, m_facts, m_request.settings, m_result);
        } else {
            // Nothing the run made or dropped was committed: the database is as it was.
            m_result.tableMade = m_result.removedTableMade = m_result.oldTableDropped = false;
        }
    }
    return std::move(m_result);
}

// The run stopped inside the snapshot: nothing it did there stays (a replaced table comes back).
void DedupRun::endSnapshot()
{
    if (!m_inSnapshot)
        return;
    m_result.rows.Close();
    try {
        m_session.endTransaction(false);
    } catch (const DbError&) {
        // Closing the connection rolls back too.
    }
    m_inSnapshot = false;
    if (m_wroteInSnapshot) {
        m_result.tableMade = false;
        m_result.removedTableMade = false;
        m_droppedOld = false;
    }
}

// After Cancel: the copy (with its temporary column and index) and the sequence go; the chosen table was only
// read. A cancel request that reaches the server late can stop one of these statements too, so each is tried
// again. A failure here is not reported: the outcome tells what is left.
void DedupRun::removeWhatWasMade()
{
    m_result.rows.Close();
    const auto tried = [&](const std::function<void()>& statement) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                statement();
                return true;
            } catch (const DbError&) {
            }
        }
        return false;
    };
    if (m_result.tableMade && tried([&] { dropOwnTable(m_facts.newTable); }))
        m_result.tableMade = false;
    if (m_result.removedTableMade && tried([&] { dropOwnTable(m_facts.removedTo); }))
        m_result.removedTableMade = false;
    if (m_sequenceMade)
        tried([&] { m_session.Execute(m_facts.dialect->dropSequence(kTempSequenceName)); });
}
