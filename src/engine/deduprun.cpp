#include "engine/deduprun.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

#include "core/canceltoken.h"
#include "core/errortrap.h"
#include "db/dbroutines.h"
#include "engine/parallelsearch.h"

// Refused before anything is written: said in words, not reported as a failure, and the run stops.
struct RunRefused
{
    QString why;
};

qint64 RowNumberOf(const StoredValue& value, qint64 row)
{
    bool isNumber = value.kind == StoredValue::Kind::Integer;
    qint64 number = value.integer;
    if (value.kind == StoredValue::Kind::Decimal) {
        number = value.bytes.toByteArray().toLongLong(&isNumber);
    } else if (!isNumber && value.bytes.size() >= 5 && value.bytes.front() == '(' && value.bytes.back() == ')') {
        // Read without making a copy: a million of them come in a run.
        qint64 parts[2] = {0, 0};
        int part = 0;
        isNumber = true;
        for (const char c : value.bytes.sliced(1, value.bytes.size() - 2)) {
            if (c == ',' && part == 0)
                part = 1;
            else if (c >= '0' && c <= '9' && parts[part] < (qint64(1) << 40))
                parts[part] = parts[part] * 10 + (c - '0');
            else
                isNumber = false;
        }
        isNumber = isNumber && part == 1 && parts[1] <= 0xFFFF;
        number = (parts[0] << 16) | parts[1];
    }
    if (!isNumber)
        throw DbError(QStringLiteral("The number of row %1 could not be read.").arg(row + 1));
    return number;
}

namespace {

// A stretch of several numbered lines run as one dependent step: a failure is reported with the line
// the stretch had reached, through the trap, and stops the run.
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
    : m_request(request), m_options(request.options), m_rule{request.options.ignoreCase, request.options.trim,
                                                             request.options.nullDistinct},
      m_source(request.table), m_newName(request.newName), m_removedTo(request.options.removedTo),
      m_askToReplace(askToReplace), m_trap(trap), m_progress(progress), m_cancel(cancel),
      m_failuresBefore(trap.failures()), m_number(kTempColumnName)
{
    m_trap.setCancelToken(cancel);
}

void DedupRun::checkCancel() const
{
    if (m_cancel)
        m_cancel->check();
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

// From here on Cancel interrupts the statement under way, and the server's own lock waits can be watched from
// outside.
void DedupRun::connectForCancel()
{
    if (m_cancel)
        m_cancel->setInterrupt(m_session.interrupter());
    m_state.serverProcessId = m_session.serverProcessId();
    tell(DedupStage::Connecting);
}

void DedupRun::tell(DedupStage stage)
{
    if (stage != m_state.stage)
        m_state.lockWaitMs = 0;
    m_state.stage = stage;
    if (m_progress)
        m_progress(m_state);
}

void DedupRun::refuse(const QString& why)
{
    throw RunRefused{why};
}

void DedupRun::prepare()
{
    m_trap.step(100, [&] { m_session = DbSession(); });
    m_trap.step(102, [&] { m_result.rows = DbResultSet(); });
    m_trap.step(104, [&] { m_keys = RowKeys(); });
    m_trap.step(112, [&] { m_session.setCursorLocation(adUseClient); });
    m_trap.step(114, [&] { m_session.setCommandTimeout(5000); });
    m_trap.step(116, [&] { m_session.setConnectionTimeout(5000); });
}

bool DedupRun::connect()
{
    const bool connected = m_trap.dependentStep(118, [&] {
        try {
            tell(DedupStage::Connecting);
            watchLockWaits();
            m_session.Open(BuildConnectionString(m_request.settings));
            m_dialect = &m_session.dialect();
            connectForCancel();
            // The tables of the schema the table list lists, and the run's own tables beside them.
            m_source = m_session.table(m_request.table);
            m_newName = m_session.table(m_request.newName);
            if (!m_removedTo.name.isEmpty())
                m_removedTo = m_session.table(m_removedTo.name);
            if (m_dialect->supports(Capability::SerializesRuns)) {
                m_session.Execute(m_dialect->waitForOtherRuns());
                m_othersWaiting = true;
            }
            readColumns();
            checkRequest();
            chooseNumbering();
            m_expectedRows = estimatedRows();
            choosePlan();
            checkTablesToMake();
        } catch (const RunRefused& refused) {
            m_result.refused = true;
            m_result.refusal = refused.why;
        }
    });
    if (m_result.refused)
        m_trap.stop();
    return connected && !m_result.refused;
}

// The names, the columns and the options, by the rules of the engine the run reached; the table's columns
// are known now.
void DedupRun::checkRequest()
{
    QStringList columns;
    for (const Column& column : std::as_const(m_columns))
        columns << column.name;
    if (m_columns.isEmpty())
        refuse(QStringLiteral("The table %1 was not found in this database.").arg(m_request.table));
    if (const QString why = RefuseRequest(m_request, m_dialect, columns); !why.isEmpty())
        refuse(why);
    checkLimits();
}

// The table list may be older than the database: what is there now decides, and a table of a name the
// run is to make is replaced only where the user agrees.
void DedupRun::checkTablesToMake()
{
    m_newNameExists = tableExists(m_newName);
    m_removedToExists = !m_removedTo.name.isEmpty() && tableExists(m_removedTo);
    if (m_options.dryRun)
        return;
    const auto mayReplace = [&](const TableName& table, bool listed, bool removedRows) {
        return m_askToReplace ? m_askToReplace(table.name, removedRows) : listed;
    };
    if (m_newNameExists) {
        m_replaceNew = mayReplace(m_newName, m_request.newNameListed, false);
        if (!m_replaceNew) {
            m_result.tableInTheWay = m_newName.name;
            refuse(QStringLiteral("A table named %1 already exists.").arg(m_newName.name));
        }
    }
    if (m_removedToExists) {
        m_replaceRemoved = mayReplace(m_removedTo, m_options.removedToListed, true);
        if (!m_replaceRemoved) {
            m_result.tableInTheWay = m_removedTo.name;
            refuse(QStringLiteral("A table named %1 already exists, so the removed rows cannot be kept under that "
                                  "name.")
                       .arg(m_removedTo.name));
        }
    }
}

qint64 DedupRun::estimatedRows()
{
    DbResultSet estimate;
    const bool identity = m_numbering == RowNumbering::RowIdentity;
    estimate.Open(m_dialect->estimatedRows(m_source, identity ? m_number : QString()), m_session);
    const qint64 rows = estimate.Eof() ? 0 : estimate.Fields(0).Value().toLongLong();
    estimate.Close();
    return std::max<qint64>(rows, 0);
}

bool DedupRun::tableExists(const TableName& name)
{
    DbResultSet found;
    found.Open(m_dialect->tableNamed(name), m_session);
    const bool exists = !found.Eof() && found.Fields(0).Value().toLongLong() > 0;
    found.Close();
    return exists;
}

void DedupRun::readColumns()
{
    DbResultSet columns;
    columns.Open(m_dialect->tableColumns(m_source), m_session);
    const bool families = columns.Fields().count() > 3;
    for (; !columns.Eof(); columns.MoveNext()) {
        const ColumnType type{columns.Fields(1).Value().toString(),
                              families ? ValueFamilyNamed(columns.Fields(3).Value().toString()) : ValueFamily::Unknown};
        const Column column{columns.Fields(0).Value().toString(), type, columns.Fields(2).Value().toInt() == 1};
        m_types.insert(column.name, column.type);
        m_columns.append(column);
    }
}

bool DedupRun::hasColumn(const QString& name) const
{
    return std::any_of(m_columns.cbegin(), m_columns.cend(),
                       [&](const Column& column) { return m_dialect->sameColumnName(column.name, name); });
}

// The base name, or the first of base_2, base_3, ... that the table has no column of.
QString DedupRun::freeName(const QString& base) const
{
    QString name = base;
    for (int n = 2; hasColumn(name); ++n)
        name = QStringLiteral("%1_%2").arg(base, QString::number(n));
    return name;
}

// Refused here, before any statement that could half-succeed, in the engine's own words.
void DedupRun::checkLimits() const
{
    // The key query reads one column more than those chosen: the number of the row.
    const int maxColumns = m_dialect->maxResultColumns() - 1;
    if (m_request.columns.size() > maxColumns)
        throw RunRefused{QStringLiteral("This database reads at most %1 columns in one query, so at most %2 columns "
                                        "can decide which rows are duplicates; %3 were chosen.")
                             .arg(QString::number(maxColumns + 1), QString::number(maxColumns),
                                  QString::number(m_request.columns.size()))};
}

void DedupRun::chooseNumbering()
{
    m_numbering = m_request.numbering.value_or(m_dialect->rowNumbering());
    const bool numbersACopy =
        m_numbering == RowNumbering::SequenceAfterCopy || m_numbering == RowNumbering::SequenceWhileCopying;
    if (numbersACopy && m_options.dryRun) {
        // A dry run makes no copy to number: it numbers a plain read of the table instead.
        m_copyNumbering = m_numbering;
        m_numbering = RowNumbering::NumberedRead;
        m_number = freeName(kTempColumnName);
        return;
    }
    if (numbersACopy) {
        // The copy gets the temporary column: a column of the user's under that name would be taken for it.
        if (hasColumn(kTempColumnName))
            refuse(QStringLiteral("The table %1 has a column named %2, the name Verallion gives the column that "
                                  "numbers the copy's rows, so it cannot be de-duplicated here. Please rename that "
                                  "column or copy the table without it.")
                       .arg(m_request.table, kTempColumnName));
        return;
    }
    // A column of any kind (generated and hidden ones too) hides the identity under its name.
    DbResultSet identity;
    identity.Open(m_dialect->hasRowIdentity(m_source), m_session);
    const bool hasIdentity = !identity.Eof() && identity.Fields(0).Value().toInt() == 1;
    identity.Close();
    if (hasIdentity) {
        for (const QString& name : m_dialect->rowIdentityNames()) {
            if (!hasColumn(name)) {
                m_numbering = RowNumbering::RowIdentity;
                m_number = name;
                return;
            }
        }
    }
    m_numbering = RowNumbering::NumberedRead;
    m_number = freeName(kTempColumnName);
}

bool DedupRun::trapStopped() const
{
    return m_trap.stopped();
}

void DedupRun::beginSnapshot()
{
    if (m_inSnapshot || !m_dialect->supports(Capability::HoldsSnapshots))
        return;
    m_session.beginTransaction(m_options.dryRun ? m_dialect->beginReadSnapshot() : m_dialect->beginSnapshot(m_source));
    m_inSnapshot = true;
}

QStringList DedupRun::visibleColumns() const
{
    QStringList columns;
    for (const Column& column : m_columns) {
        if (!column.hidden)
            columns << column.name;
    }
    return columns;
}

QString DedupRun::rowSource() const
{
    if (m_numbering == RowNumbering::NumberedRead)
        return m_dialect->numberedRead(m_source, m_number);
    return m_dialect->aliased(m_dialect->quoteTable(m_source), QStringLiteral("s"));
}

QString DedupRun::rowIdentity() const
{
    if (m_numbering == RowNumbering::NumberedRead)
        return m_dialect->quoteIdentifier(m_number);
    return m_dialect->firstRowIdentity(m_numbering == RowNumbering::RowIdentity ? m_number : QString());
}

// The values of a row's table columns: the last columns of a query that reads them after its own.
QVariantList DedupRun::rowValues(const DbResultSet& rows) const
{
    QVariantList values;
    const int count = rows.Fields().count();
    const int columns = int(visibleColumns().size());
    for (int i = std::max(0, count - columns); i < count; ++i)
        values << rows.Fields(i).Value();
    return values;
}

QString DedupRun::keyQuery(const TableName& table) const
{
    // Ranked as the kept row of each group comes first: by default in the order of the numbers, which a
    // plain read of an identity gives by itself.
    const QString order = m_options.keepsFirstInTableOrder()
                              ? QString()
                              : m_dialect->keepOrder(m_dialect->quoteIdentifier(m_number),
                                                     m_options.keep == KeepRow::Last, m_options.orderBy);
    if (m_numbering == RowNumbering::NumberedRead)
        return m_dialect->numberedReadKeyQuery(table, m_number, m_request.columns, m_types, order);
    const bool plain = m_options.keepsFirstInTableOrder() && m_numbering == RowNumbering::RowIdentity &&
                       m_dialect->supports(Capability::PlainReadFollowsIdentity);
    return m_dialect->numberedKeyQuery(table, m_number, m_request.columns, m_types,
                                       plain ? QStringLiteral("-") : order);
}

void DedupRun::findDuplicates(const TableName& table)
{
    DbResultSet& rows = m_result.rows;
    m_trap.dependentStep(120, [&] {
        tell(DedupStage::ReadingKeys);
        // Keys read from the chosen table itself: the copy must see the same rows.
        if (table == m_source)
            beginSnapshot();
        rows.setReadOnce(true);
        rows.Open(keyQuery(table), m_session, adOpenDynamic, adLockOptimistic);
    });
    readKeys();
    m_trap.dependentStep(146, [&] {
        tell(DedupStage::Searching);
        // Found while the keys were read, in their rank; the deletions go highest first.
        if (m_options.keepsFirstInTableOrder())
            std::reverse(m_duplicates.begin(), m_duplicates.end());
        else
            std::sort(m_duplicates.begin(), m_duplicates.end(), std::greater<>());
        m_state.duplicatesFound = m_duplicates.size();
        tell(DedupStage::Searching);
    });
    m_trap.step(148, [&] { rows.Close(); });
}

// Lines 122-142: one key per row of the open key query, filed as it is read (on a thread of its own); a key
// equal to one filed before makes its row's number a duplicate's. Only the distinct keys are kept. The search
// (line 146) runs alongside, so its failures come while the rows are read.
void DedupRun::readKeys()
{
    DbResultSet& rows = m_result.rows;
    int line = 122;
    runLines(m_trap, line, [&] {
        m_state.rowsTotal = m_expectedRows;
        // Room for the keys the estimate promises, within reason: the search grows where it must.
        ParallelDuplicateSearch search(std::min(m_expectedRows, qint64(1) << 26), m_rule, m_options.dryRun);
        // The numbers rise in the table's order and fall in its reverse; ranked by a column, they may go
        // either way.
        const int direction = m_options.keepsFirstInTableOrder()                               ? 1
                              : m_options.keep == KeepRow::Last && m_options.orderBy.isEmpty() ? -1
                                                                                               : 0;
        line = 128;
        const int fields = rows.Fields().count();
        qint64 previous = std::numeric_limits<qint64>::min();
        qint64 read = 0;
        std::vector<StoredValue> values;
        const bool tagged = m_dialect->supports(Capability::TagsKeyValues);
        // Each key column's values are taken as its family is compared, whatever kind the driver gives.
        std::vector<ValueFamily> families;
        for (const QString& column : m_request.columns)
            families.push_back(m_types.value(column).family);
        for (; !rows.Eof(); ++read) {
            line = 124;
            if ((read & 1023) == 0) {
                checkCancel();
                m_state.rowsRead = read;
                m_state.rowsTotal = std::max(m_state.rowsTotal, read);
                m_state.duplicatesFound = search.found();
                tell(DedupStage::ReadingKeys);
            }
            line = 132;
            rows.StoredRow(values);
            if (tagged) {
                for (StoredValue& value : values)
                    value = DecodeTaggedValue(value);
            }
            const qint64 number = RowNumberOf(values[0], read);
            // The kept row of each group is the first in its rank: the numbers must come in order.
            if ((direction > 0 && number <= previous) || (direction < 0 && read > 0 && number >= previous))
                throw DbError(QStringLiteral("The rows of %1 did not come in the table's order.").arg(m_request.table));
            previous = number;
            for (size_t i = 1; i < values.size() && i <= families.size(); ++i)
                TakeAsFamily(values[i], families[i - 1]);
            // The keys are filed and searched as they are read: what the search meets is its failure.
            line = 146;
            search.add(number, values.data() + 1, fields - 1);
            line = 142;
            rows.MoveNext();
        }
        line = 146;
        m_duplicates = search.finish();
        if (m_options.dryRun) {
            m_result.groupsWithRepeats = search.groups().groupsWithRepeats();
            m_samples = search.groups().first(m_options.sampleGroups, kSampleRepeats);
        }
        m_state.rowsRead = read;
        m_state.rowsTotal = read;
        tell(DedupStage::ReadingKeys);
    });
}

void DedupRun::replaceListedTable()
{
    if (m_trap.test(150, [&] { return m_replaceNew && m_newNameExists; }))
        m_trap.dependentStep(152, [&] {
            tell(DedupStage::Copying);
            dropOwnTable(m_newName);
            m_droppedOld = true;
        });
    if (m_removedToExists && m_replaceRemoved)
        m_trap.dependentStep(152, [&] { dropOwnTable(m_removedTo); });
}

void DedupRun::dropOwnTable(const TableName& table)
{
    if (table.schema == m_source.schema && m_dialect->sameTableName(table.name, m_source.name))
        throw DbError(QStringLiteral("Verallion never drops the chosen table %1.").arg(m_source.name));
    wroteTables();
    m_session.Execute(m_dialect->dropTable(table));
}

void DedupRun::wroteTables()
{
    (m_inSnapshot ? m_wroteInSnapshot : m_tablesCommitted) = true;
}

void DedupRun::commitSnapshot()
{
    // Sent is as good as done: a connection lost on the way leaves it to the server.
    m_tablesCommitted = m_tablesCommitted || m_wroteInSnapshot;
    m_session.endTransaction(true);
    m_inSnapshot = false;
    m_wroteInSnapshot = false;
}

void DedupRun::tableFinished()
{
    m_finished = true;
    m_result.tableMade = true;
    // What is made stays made: a Cancel from here on stops nothing.
    if (m_cancel)
        m_cancel->setInterrupt({});
    m_trap.setCancelToken(nullptr);
}

void DedupRun::makeSequence()
{
    m_trap.step(156, [&] {
        tell(DedupStage::Numbering);
        DropSequence(m_request.settings, kTempSequenceName);
    });
    m_trap.dependentStep(158, [&] {
        m_session.Execute(m_dialect->createSequence(kTempSequenceName));
        m_sequenceMade = true;
    });
}

bool DedupRun::makeCopy(const std::function<QString(const SqlDialect&)>& statement)
{
    return m_trap.dependentStep(154, [&] {
        tell(DedupStage::Copying);
        wroteTables();
        m_session.Execute(statement(*m_dialect));
        m_result.tableMade = true;
    });
}

void DedupRun::makeCopyLeavingDuplicatesOut()
{
    const bool made = m_trap.dependentStep(154, [&] {
        tell(DedupStage::Copying);
        const bool none = m_duplicates.isEmpty();
        if (!none)
            m_session.bindExclusions(std::vector<qint64>(m_duplicates.cbegin(), m_duplicates.cend()));
        const bool numbered = m_numbering == RowNumbering::NumberedRead;
        const QStringList columns = visibleColumns();
        wroteTables();
        m_session.Execute(numbered ? m_dialect->copyNumberedReadExcluding(m_newName, m_source, m_number, columns, none)
                                   : m_dialect->copyTableExcluding(m_newName, m_source, m_number, none));
        m_result.tableMade = true;
        if (!m_removedTo.name.isEmpty()) {
            // The other rows, from the same set in the same snapshot: the two tables share the source's rows.
            m_session.Execute(
                numbered ? m_dialect->copyNumberedReadExcludedRows(m_removedTo, m_source, m_number, columns, none)
                         : m_dialect->copyExcludedRows(m_removedTo, m_source, m_number, none));
            m_result.removedTableMade = true;
        }
        commitSnapshot();
        tableFinished();
    });
    if (made)
        m_state.rowsDeleted = m_duplicates.size();
    m_duplicates.clear();
}

void DedupRun::numberCopyFromSequence()
{
    m_trap.dependentStep(160, [&] { m_session.Execute(m_dialect->addNumberColumn(m_newName, kTempColumnName)); });
    m_trap.dependentStep(
        162, [&] { m_session.Execute(m_dialect->numberRows(m_newName, kTempColumnName, kTempSequenceName)); });
}

void DedupRun::findDuplicatesInCopy()
{
    if (m_trap.stopped())
        return;
    // Only speeds up the deletions, which find the same rows without it (a leftover index of the same
    // name from an interrupted run makes this fail): its failure is not the run's.
    try {
        tell(DedupStage::Numbering);
        m_session.Execute(m_dialect->indexNumberColumn(m_newName, kTempColumnName, kTempIndexName));
        m_indexMade = true;
        if (m_dialect->supports(Capability::DeletionsNeedStatistics))
            m_session.Execute(m_dialect->analyzeNumberColumn(m_newName, kTempColumnName));
    } catch (const DbError&) {
    }
    findDuplicates(m_newName);
}

void DedupRun::copyRemovedRowsFromCopy()
{
    if (m_removedTo.name.isEmpty())
        return;
    m_trap.dependentStep(154, [&] {
        tell(DedupStage::Copying);
        wroteTables();
        m_session.Execute(m_dialect->copyNoRows(m_removedTo, m_newName));
        m_result.removedTableMade = true;
        // In the table's order: the lowest numbers first.
        const QList<qint64> ascending(m_duplicates.crbegin(), m_duplicates.crend());
        for (const QList<qint64>& batch : DeletionBatches(ascending, m_dialect->deleteBatchSize())) {
            checkCancel();
            m_session.Execute(m_dialect->insertNumberedRows(m_removedTo, m_newName, kTempColumnName, batch));
        }
        m_session.Execute(m_dialect->dropNumberColumn(m_removedTo, kTempColumnName));
    });
}

void DedupRun::deleteDuplicates()
{
    QList<QList<qint64>> batches;
    m_trap.step(170, [&] { batches = DeletionBatches(m_duplicates, m_dialect->deleteBatchSize()); });
    for (const QList<qint64>& batch : std::as_const(batches)) {
        m_trap.dependentStep(174, [&] {
            tell(DedupStage::Deleting);
            m_session.Execute(m_dialect->deleteRows(m_newName, m_number, batch));
            m_state.rowsDeleted += batch.size();
        });
    }
}

void DedupRun::dropNumbering()
{
    if (m_indexMade && !m_dialect->supports(Capability::DroppingColumnDropsIndex))
        m_trap.dependentStep(178, [&] { m_session.Execute(m_dialect->dropNumberIndex(kTempIndexName)); });
    m_trap.dependentStep(178, [&] {
        m_session.Execute(m_dialect->dropNumberColumn(m_newName, kTempColumnName));
        tableFinished();
    });
}

DedupResult DedupRun::finish()
{
    DbResultSet& rows = m_result.rows;
    // Nothing from here on may be interrupted: the clean-up must finish. The session may outlive the run
    // (with the rows for the grid), so it stops telling the run about lock waits.
    if (m_cancel)
        m_cancel->setInterrupt({});
    if (m_session.isOpen())
        m_session.watchLockWaits({});
    if (m_inSnapshot) {
        // The run stopped inside the snapshot: nothing it did there stays (a replaced table comes back).
        rows.Close();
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
    if (m_trap.cancelled() && !m_finished)
        removeWhatWasMade();
    if (m_othersWaiting) {
        try {
            m_session.Execute(m_dialect->letOtherRunsGoOn());
        } catch (const DbError&) {
            // The server lets go when the connection closes.
        }
    }
    if (m_options.dryRun)
        return finishDryRun();
    const bool read = m_finished && m_trap.step(180, [&] {
        tell(DedupStage::Finishing);
        m_session.checkFileInPlace();
        rows.setReadOnce(false); // the grid reads these rows
        rows.Open(m_dialect->selectAll(m_newName), m_session, adOpenDynamic, adLockOptimistic);
        m_result.rowsInNewTable = rows.RecordCount();
        m_result.newTableRead = true;
    });
    if (!read)
        rows.Close(); // never hand the key query to the grid

    m_result.rowsRead = m_state.rowsRead;
    m_result.duplicatesRemoved = m_state.rowsDeleted;
    if (m_plan == RunPlan::Server && m_result.newTableRead)
        m_result.duplicatesRemoved = m_result.rowsRead - m_result.rowsInNewTable;
    m_result.finished = m_finished;
    m_result.completed = m_finished && !m_trap.stopped() && m_trap.failures() == m_failuresBefore;
    m_result.cancelled = m_trap.cancelled() && !m_finished;
    m_result.oldTableDropped = m_droppedOld;
    if (!m_result.completed && !m_result.refused)
        checkWhatIsLeft();
    return std::move(m_result);
}

// Asked of the database, on the run's connection or, where that is lost, on a new one: the outcome must say
// what is there, not what the run meant to do.
void DedupRun::checkWhatIsLeft()
{
    if (!m_tablesCommitted) {
        // Nothing the run made or dropped was committed: the database is as it was.
        m_result.tableMade = m_result.removedTableMade = m_result.oldTableDropped = false;
        return;
    }
    const auto ask = [&](DbSession& session) {
        const auto exists = [&](const TableName& table) {
            DbResultSet found;
            found.Open(m_dialect->tableNamed(table), session);
            return !found.Eof() && found.Fields(0).Value().toLongLong() > 0;
        };
        const bool newThere = exists(m_newName);
        const bool removedThere = !m_removedTo.name.isEmpty() && exists(m_removedTo);
        // A table of the new name that the run neither made nor dropped is the one that was there.
        m_result.tableMade = newThere && (m_result.tableMade || !m_newNameExists);
        m_result.removedTableMade = removedThere && (m_result.removedTableMade || !m_removedToExists);
        m_result.oldTableDropped = m_newNameExists && !newThere;
    };
    try {
        if (!m_session.isOpen())
            throw DbError(QStringLiteral("The connection is closed."));
        ask(m_session);
        return;
    } catch (const DbError&) {
    }
    try {
        DbSession again;
        again.Open(BuildConnectionString(m_request.settings));
        ask(again);
    } catch (const DbError& error) {
        m_result.leftoversKnown = false;
        m_result.whyUnknown = error.description();
    }
}

// After Cancel: the copy (with its temporary column and index) and the sequence go; the chosen table was
// only read. A cancel request that reaches the server late can stop one of these statements too, so each is
// tried again. A failure here is not reported: the table it leaves is replaced by the next run.
void DedupRun::removeWhatWasMade()
{
    m_result.rows.Close();
    const auto drop = [&](const std::function<void()>& statement) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                statement();
                return true;
            } catch (const DbError&) {
            }
        }
        return false;
    };
    if (m_result.tableMade && drop([&] { dropOwnTable(m_newName); }))
        m_result.tableMade = false;
    if (m_result.removedTableMade && drop([&] { dropOwnTable(m_removedTo); }))
        m_result.removedTableMade = false;
    if (m_sequenceMade)
        drop([&] { m_session.Execute(m_dialect->dropSequence(kTempSequenceName)); });
}
