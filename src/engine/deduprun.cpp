#include "engine/deduprun.h"

#include <exception>
#include <vector>

#include "core/errortrap.h"
#include "db/dbroutines.h"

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

// The first name under which the table's row identity is not hidden by a column of its own; empty when
// every such name is taken. taken receives the table's column names, lower-case, and textOnly those of
// them that can hold only texts and nulls.
QString freeRowIdentity(const DbSession& session, const SqlDialect& dialect, const QString& table, QSet<QString>& taken,
                        QSet<QString>& textOnly)
{
    DbResultSet names;
    names.Open(dialect.columnNamesOf(table), session);
    while (!names.Eof()) {
        const QString name = names.Fields(0).Value().toString().toLower();
        taken.insert(name);
        if (names.Fields(1).Value().toInt() == 1)
            textOnly.insert(name);
        names.MoveNext();
    }
    names.Close();
    for (const QString& candidate : dialect.rowIdentityNames()) {
        if (!taken.contains(candidate.toLower()))
            return candidate;
    }
    return {};
}

} // namespace

DedupRun::DedupRun(const DedupRequest& request, ErrorTrap& trap, const DedupProgressFn& progress)
    : m_request(request), m_newName(request.newName), m_trap(trap), m_progress(progress),
      m_failuresBefore(trap.failures()), m_number(kTempColumnName)
{}

void DedupRun::tell(DedupStage stage)
{
    m_state.stage = stage;
    if (m_progress)
        m_progress(m_state);
}

void DedupRun::prepare()
{
    m_trap.step(100, [&] { m_session = DbSession(); });
    m_trap.step(102, [&] { m_result.rows = DbResultSet(); });
    m_trap.step(104, [&] { m_keys = RowKeys(); });
    // The page refuses these names too; a run must never replace the chosen table whatever calls it.
    m_trap.dependentStep(104, [&] {
        const QString refusal = RefuseNewName(m_newName, m_request.table);
        if (!refusal.isEmpty())
            throw DbError(refusal);
    });
    m_trap.step(112, [&] { m_session.setCursorLocation(adUseClient); });
    m_trap.step(114, [&] { m_session.setCommandTimeout(5000); });
    m_trap.step(116, [&] { m_session.setConnectionTimeout(5000); });
}

bool DedupRun::connect()
{
    return m_trap.dependentStep(118, [&] {
        tell(DedupStage::Connecting);
        m_session.Open(BuildConnectionString(m_request.settings));
        m_dialect = &m_session.dialect();
        m_numbering = m_dialect->rowNumbering();
        if (m_numbering != RowNumbering::RowIdentity)
            return;
        const QString identity =
            freeRowIdentity(m_session, *m_dialect, m_request.table, m_sourceColumns, m_textOnlyColumns);
        if (identity.isEmpty())
            m_numbering = RowNumbering::NumberedCopy;
        else
            m_number = identity;
    });
}

void DedupRun::findDuplicates(const QString& table)
{
    DbResultSet& rows = m_result.rows;
    m_trap.dependentStep(120, [&] {
        tell(DedupStage::ReadingKeys);
        // SQLite reads a quoted name that matches no column as a text, which would make every row
        // a repeat of the first.
        for (const QString& column : m_request.columns) {
            if (!m_sourceColumns.isEmpty() && !m_sourceColumns.contains(column.toLower()))
                throw DbError(QStringLiteral("The table %1 has no column named %2.").arg(m_request.table, column));
        }
        rows.setReadOnce(true);
        rows.Open(m_dialect->numberedKeyQuery(table, m_number, m_request.columns, m_textOnlyColumns), m_session,
                  adOpenDynamic, adLockOptimistic);
    });
    std::vector<qint64> numbers; // the number of the row behind each key
    readKeys(numbers);
    m_trap.dependentStep(146, [&] {
        tell(DedupStage::Searching);
        const QList<int> positions = FindDuplicateRows(m_keys, [&] { tell(DedupStage::Searching); });
        m_duplicates.reserve(positions.size());
        for (const int position : positions)
            m_duplicates.append(numbers[size_t(position - 1)]);
        m_state.duplicatesFound = m_duplicates.size();
        m_keys = RowKeys();
        tell(DedupStage::Searching);
    });
    m_trap.step(148, [&] { rows.Close(); });
}

// Lines 122-142: one key per row of the open key query, and the number of its row.
void DedupRun::readKeys(std::vector<qint64>& numbers)
{
    DbResultSet& rows = m_result.rows;
    int line = 122;
    runLines(m_trap, line, [&] {
        const int count = rows.RecordCount();
        m_state.rowsTotal = count;
        m_keys.reserve(count);
        numbers.reserve(size_t(count));
        line = 128;
        const int fields = rows.Fields().count();
        const bool bytesAreText = m_dialect->keyTextAsBytes();
        for (int i = 0; i < count; ++i) {
            line = 124;
            if ((i & 255) == 0) {
                m_state.rowsRead = i;
                tell(DedupStage::ReadingKeys);
            }
            line = 132;
            const QVariant rowNumber = rows.Fields(0).Value();
            bool isNumber = rowNumber.typeId() == QMetaType::LongLong;
            numbers.push_back(isNumber ? *static_cast<const qlonglong*>(rowNumber.constData())
                                       : rowNumber.toLongLong(&isNumber));
            if (!isNumber)
                throw DbError(QStringLiteral("The number of row %1 could not be read.").arg(i + 1));
            m_keys.beginKey();
            for (int j = 1; j < fields; ++j) {
                QByteArrayView bytes;
                if (bytesAreText && rows.FieldBytes(j, bytes))
                    m_keys.appendBytes(bytes);
                else
                    m_keys.appendValue(rows.Fields(j).Value());
            }
            line = 138;
            m_keys.endKey();
            line = 142;
            rows.MoveNext();
        }
        m_state.rowsRead = count;
        tell(DedupStage::ReadingKeys);
    });
}

void DedupRun::replaceListedTable()
{
    if (m_trap.test(150, [&] { return m_request.newNameListed; }))
        m_trap.dependentStep(152, [&] {
            tell(DedupStage::Copying);
            m_session.Execute(m_dialect->dropTable(m_newName));
        });
}

void DedupRun::makeSequence()
{
    m_trap.step(156, [&] {
        tell(DedupStage::Numbering);
        DropSequence(m_request.settings, kTempSequenceName);
    });
    m_trap.dependentStep(158, [&] { m_session.Execute(m_dialect->createSequence(kTempSequenceName)); });
}

bool DedupRun::makeCopy(const std::function<QString(const SqlDialect&)>& statement)
{
    return m_trap.dependentStep(154, [&] {
        tell(DedupStage::Copying);
        m_session.Execute(statement(*m_dialect));
        m_result.tableMade = true;
    });
}

void DedupRun::makeCopyLeavingDuplicatesOut()
{
    if (makeCopy([&](const SqlDialect& dialect) {
            return dialect.copyTableWithout(m_newName, m_request.table, m_number, m_duplicates);
        }))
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
        if (m_dialect->deletionsNeedStatistics())
            m_session.Execute(m_dialect->analyzeNumberColumn(m_newName, kTempColumnName));
    } catch (const DbError&) {
    }
    findDuplicates(m_newName);
}

void DedupRun::deleteDuplicates()
{
    QList<QList<qint64>> batches;
    m_trap.step(170, [&] { batches = DeletionBatches(m_duplicates, m_dialect->deleteBatchSize()); });
    for (const QList<qint64>& batch : std::as_const(batches)) {
        m_trap.step(174, [&] {
            tell(DedupStage::Deleting);
            m_session.Execute(m_dialect->deleteRows(m_newName, m_number, batch));
            m_state.rowsDeleted += batch.size();
        });
    }
}

void DedupRun::dropNumbering()
{
    if (m_indexMade && !m_dialect->droppingColumnDropsIndex())
        m_trap.step(178, [&] { m_session.Execute(m_dialect->dropNumberIndex(kTempIndexName)); });
    m_trap.step(178, [&] { m_session.Execute(m_dialect->dropNumberColumn(m_newName, kTempColumnName)); });
}

DedupResult DedupRun::finish()
{
    DbResultSet& rows = m_result.rows;
    const bool read = m_trap.step(180, [&] {
        tell(DedupStage::Finishing);
        rows.setReadOnce(false); // the grid reads these rows
        rows.Open(m_dialect->selectAll(m_newName), m_session, adOpenDynamic, adLockOptimistic);
        m_result.rowsInNewTable = rows.RecordCount();
    });
    if (!read)
        rows.Close(); // never hand the key query to the grid

    m_result.rowsRead = m_state.rowsRead;
    m_result.duplicatesRemoved = m_state.rowsDeleted;
    m_result.completed = !m_trap.stopped() && m_trap.failures() == m_failuresBefore;
    return std::move(m_result);
}
