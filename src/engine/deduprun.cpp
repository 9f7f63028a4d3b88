#include "engine/deduprun.h"

#include <algorithm>
#include <exception>

#include "core/canceltoken.h"
#include "core/errortrap.h"
#include "db/dbroutines.h"
#include "engine/keysearch.h"
#include "engine/runsetup.h"

namespace {

// A stretch of several numbered lines run as one dependent step: a failure is reported with the line the
// stretch had reached, through the trap, and stops the run.
bool runLines(ErrorTrap& trap, const int& line, const std::function<void()>& action)
{
    if (trap.stopped())
        return false;
    std::exception_ptr failure;
    try {
        action();
        return true;
    } catch (...) {
        failure = std::current_exception();
    }
    return trap.dependentStep(line, [&] { std::rethrow_exception(failure); });
}

} // namespace

DedupRun::DedupRun(const DedupRequest& request, ErrorTrap& trap, const DedupProgressFn& progress, CancelToken* cancel,
                   const ReplaceQuestionFn& askToReplace)
    : m_request(request), m_trap(trap), m_progress(progress), m_cancel(cancel), m_askToReplace(askToReplace),
      m_failuresBefore(trap.failures())
{
    m_trap.setCancelToken(cancel);
}

void DedupRun::checkCancel() const
{
    if (m_cancel)
        m_cancel->check();
}

void DedupRun::tell(DedupStage stage)
{
    if (stage != m_state.stage)
        m_state.lockWaitMs = 0;
    m_state.stage = stage;
    if (m_progress)
        m_progress(m_state);
}

// A wait for another program's lock is shown and ends on Cancel from the connection's first read on.
void DedupRun::watchLockWaits()
{
    m_session.watchLockWaits([this](qint64 waitedMs) {
        m_state.lockWaitMs = waitedMs;
        try {
            tell(m_state.stage);
        } catch (...) {
        }
        return !(m_cancel && m_cancel->isCancelled());
    });
}

void DedupRun::prepare()
{
    m_trap.step(100, [&] { m_session = DbSession(); });
    m_trap.step(102, [&] { m_result.rows = DbResultSet(); });
    m_trap.step(104, [&] { m_duplicates.clear(); });
    m_trap.step(112, [&] { m_session.setCursorLocation(adUseClient); });
    m_trap.step(114, [&] { m_session.setCommandTimeout(5000); });
    m_trap.step(116, [&] { m_session.setConnectionTimeout(5000); });
}

bool DedupRun::connect()
{
    const bool connected = m_trap.dependentStep(118, [&] {
        tell(DedupStage::Connecting);
        watchLockWaits();
        m_session.Open(BuildConnectionString(m_request.settings));
        m_facts.dialect = &m_session.dialect();
        // From here on Cancel interrupts the statement under way, and the server's own lock waits can be
        // watched from another connection.
        if (m_cancel)
            m_cancel->setInterrupt(m_session.interrupter());
        m_state.serverProcessId = m_session.serverProcessId();
        tell(DedupStage::Connecting);
        if (m_session.dialect().supports(Capability::SerializesRuns)) {
            m_session.Execute(m_session.dialect().waitForOtherRuns());
            m_othersWaiting = true;
        }
        try {
            m_facts = RunSetup(m_request, m_session, m_askToReplace).learn();
        } catch (const RunRefused& refused) {
            m_result.refused = true;
            m_result.refusal = refused.why;
            m_result.tableInTheWay = refused.tableInTheWay;
        }
        m_result.plan = m_facts.plan;
    });
    if (m_result.refused)
        m_trap.stop();
    return connected && !m_result.refused;
}

bool DedupRun::stopped() const
{
    return m_trap.stopped();
}

void DedupRun::beginSnapshot()
{
    if (m_inSnapshot || !m_facts.dialect->supports(Capability::HoldsSnapshots))
        return;
    const SqlDialect& sql = *m_facts.dialect;
    QStringList begin = dryRun() ? sql.beginReadSnapshot() : sql.beginSnapshot(m_facts.source);
    // In place, the rows read are those deleted: nobody else writes the table until the run commits.
    if (m_request.options.inPlace && !dryRun())
        begin += sql.keepWritersOut(m_facts.source);
    m_session.beginTransaction(begin);
    m_inSnapshot = true;
}

void DedupRun::findDuplicates(const RowSource& rows)
{
    const DedupOptions& options = m_request.options;
    DbResultSet& keys = m_result.rows;
    m_trap.dependentStep(120, [&] {
        tell(DedupStage::ReadingKeys);
        // Keys read from the chosen table itself: the copy must see the same rows.
        if (rows.from == m_facts.rows.from)
            beginSnapshot();
        keys.setReadOnce(true);
        for (const QString& statement : m_facts.dialect->beforeReadingOnce())
            m_session.Execute(statement);
        keys.Open(plan().keyRead(rows, m_request.columns), m_session);
    });
    int line = 122;
    runLines(m_trap, line, [&] {
        m_state.rowsTotal = m_facts.expectedRows;
        KeysFound found = KeySearch(m_facts, m_request).read(keys, line, [&](qint64 read, qint64 duplicates) {
            checkCancel();
            m_state.rowsRead = read;
            m_state.rowsTotal = std::max(m_state.rowsTotal, read);
            m_state.duplicatesFound = duplicates;
            tell(DedupStage::ReadingKeys);
        });
        m_duplicates = std::move(found.duplicates);
        m_samples = std::move(found.samples);
        m_result.groupsWithRepeats = found.groupsWithRepeats;
        m_state.rowsRead = m_state.rowsTotal = found.rowsRead;
        tell(DedupStage::ReadingKeys);
    });
    m_trap.dependentStep(146, [&] {
        tell(DedupStage::Searching);
        // Found while the keys were read, in their rank (keeping none: in the table's order); the deletions go
        // highest first.
        if (options.ranksInTableOrder())
            std::reverse(m_duplicates.begin(), m_duplicates.end());
        else
            std::sort(m_duplicates.begin(), m_duplicates.end(), std::greater<>());
        m_state.duplicatesFound = m_duplicates.size();
        tell(DedupStage::Searching);
    });
    m_trap.step(148, [&] {
        keys.Close();
        for (const QString& statement : m_facts.dialect->afterReadingOnce())
            m_session.Execute(statement);
    });
}

void DedupRun::countRows()
{
    m_trap.dependentStep(120, [&] {
        tell(DedupStage::ReadingKeys);
        beginSnapshot();
        // A dry run's reads that follow may take a plain read's order.
        if (!dryRun()) {
            for (const QString& statement : m_facts.dialect->beforeCountingRows())
                m_session.Execute(statement);
        }
        // One row: counting the rows of the count would read the whole table a second time.
        DbResultSet count;
        count.setCounted(false);
        count.Open(plan().rowCount(), m_session);
        m_state.rowsRead = m_state.rowsTotal = count.Fields(0).Value().toLongLong();
        count.Close();
        tell(DedupStage::ReadingKeys);
    });
}

QString DedupRun::groupingKey() const
{
    return m_facts.dialect->groupingKey(m_request.columns, m_facts.types, m_request.options.rule,
                                        m_facts.foldingExceptions);
}

bool DedupRun::nameDuplicatesByFunction()
{
    if (m_duplicates.isEmpty() || m_facts.dialect->exclusionBinding() != ExclusionBinding::ConnectionFunction)
        return !m_trap.stopped();
    return m_trap.dependentStep(154, [&] {
        tell(DedupStage::Copying);
        m_session.defineExclusionFunction(std::vector<qint64>(m_duplicates.cbegin(), m_duplicates.cend()));
    });
}

bool DedupRun::send(const StatementPlan& plan)
{
    using Effect = PlannedStatement::Effect;
    for (const PlannedStatement& statement : plan) {
        if (m_trap.stopped())
            return false;
        if (statement.effect == Effect::DropsSequence) {
            // On a connection of its own; a sequence that is not there is the usual case.
            m_trap.step(statement.line, [&] {
                tell(statement.stage);
                DropSequence(m_request.settings, kTempSequenceName);
            });
        } else if (statement.effect == Effect::MakesIndex) {
            // Only speeds up the deletions (a leftover index of the same name from an interrupted run makes
            // this fail): its failure is not the run's.
            try {
                tell(statement.stage);
                m_session.Execute(statement.text);
                m_indexMade = true;
            } catch (const DbError&) {
            }
        } else {
            m_trap.dependentStep(statement.line, [&] {
                tell(statement.stage);
                sendOne(statement);
            });
        }
    }
    return !m_trap.stopped();
}

void DedupRun::sendOne(const PlannedStatement& statement)
{
    using Effect = PlannedStatement::Effect;
    switch (statement.effect) {
    case Effect::DropsTableInTheWay:
        dropOwnTable(m_facts.newTable);
        m_droppedOld = true;
        return;
    case Effect::DropsRemovedInTheWay:
        dropOwnTable(m_facts.removedTo);
        return;
    case Effect::MakesNewTable:
    case Effect::MakesRemovedTable:
        wroteTables();
        m_session.Execute(statement.text, statement.tellsRows ? &m_rowsCopied : nullptr);
        (statement.effect == Effect::MakesNewTable ? m_result.tableMade : m_result.removedTableMade) = true;
        return;
    case Effect::FillsInBulk: {
        QByteArray lines;
        for (const qint64 identity : std::as_const(m_duplicates))
            lines += m_facts.dialect->identityText(m_facts.rows, identity).toLatin1() + '\n';
        m_session.CopyIn(statement.text, lines);
        return;
    }
    case Effect::Commits:
        commitSnapshot();
        return;
    case Effect::MakesSequence:
        m_session.Execute(statement.text);
        m_sequenceMade = true;
        return;
    case Effect::Deletes:
        m_session.Execute(statement.text);
        m_state.rowsDeleted += statement.rows;
        return;
    default:
        m_session.Execute(statement.text);
    }
}

void DedupRun::dropOwnTable(const TableName& table)
{
    const TableName& source = m_facts.source;
    if (table.schema == source.schema && m_facts.dialect->sameTableName(table.name, source.name))
        throw DbError(QStringLiteral("Verallion never drops the chosen table %1.").arg(source.name));
    wroteTables();
    m_session.Execute(m_facts.dialect->dropTable(table));
}

void DedupRun::wroteTables()
{
    (m_inSnapshot ? m_wroteInSnapshot : m_tablesCommitted) = true;
}

void DedupRun::commitSnapshot()
{
    // Sent is as good as done: a connection lost on the way leaves it to the server.
    m_tablesCommitted = m_tablesCommitted || m_wroteInSnapshot;
    m_commitSent = true;
    m_session.endTransaction(true);
    m_inSnapshot = false;
    m_wroteInSnapshot = false;
}

void DedupRun::tableFinished()
{
    m_finished = true;
    m_result.tableMade = !m_request.options.inPlace;
    // What is made stays made: a Cancel from here on stops nothing.
    if (m_cancel)
        m_cancel->setInterrupt({});
    m_trap.setCancelToken(nullptr);
}
