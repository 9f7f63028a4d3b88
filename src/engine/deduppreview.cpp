/*
 * Builds a dry run's findings without writing anything. On the server plan, one grouped count
 * gives the groups with repeats and the rows a run would remove, and the first groups' rows are
 * then read in keep order. Otherwise, the sample groups the key search kept are read back by their
 * row numbers. Both steps run as dependent step 146, fill m_result and store statementsOfARun's
 * list. That list must be built while m_duplicates still holds the rows found. finishDryRun then
 * turns m_state's counts into the result's totals.
 */
#include "engine/deduprun.h"

#include "core/canceltoken.h"
#include "core/errortrap.h"

// The dry run's steps: what a run would find, read in one snapshot, with nothing written.

void DedupRun::countGroupsOnServer()
{
    // A failure here stops the run, and the step is skipped once the run has already stopped.
    m_trap.dependentStep(146, [&] {
        tell(DedupStage::Searching);
        const QString key = groupingKey();
        DbResultSet counts;
        counts.Open(m_dialect->countGroupsWithRepeats(rowSource(), key), m_session);
        m_result.groupsWithRepeats = counts.Fields(0).Value().toLongLong();
        // Each group keeps one row, so the removed rows are the groups' rows minus the groups: for
        // example, 3 groups holding 10 rows in all lose 7.
        m_state.rowsDeleted = counts.Fields(1).Value().toLongLong() - m_result.groupsWithRepeats;
        counts.Close();
        m_state.duplicatesFound = m_state.rowsDeleted;
        m_result.statementsOfARun = statementsOfARun();
        // With no samples asked for, or no repeats, the counts are the whole finding and no row
        // query is sent.
        if (m_options.sampleGroups == 0 || m_result.groupsWithRepeats == 0)
            return;

        // The first groups by their kept row, each row after the group's kept row, rank and size.
        const QString identity = rowIdentity();
        const QStringList names{freeName(QStringLiteral("verallion_group")), freeName(QStringLiteral("verallion_rank")),
                                freeName(QStringLiteral("verallion_rows"))};
        DbResultSet rows;
        rows.setReadOnce(true);
        rows.Open(m_dialect->rowsOfGroupsWithRepeats(
                      rowSource(), identity, key,
                      m_dialect->keepOrder(identity, m_options.keep == KeepRow::Last, m_options.orderBy), names,
                      kSampleRepeats + 1),
                  m_session);
        QVariant group;
        for (; !rows.Eof(); rows.MoveNext()) {
            checkCancel();
            // Rank 1 is a group's kept row and starts a new sample. Once the asked number of
            // samples is full, the next kept row ends the read, so at most sampleGroups groups are
            // filled.
            if (rows.Fields(1).Value().toLongLong() == 1) {
                if (m_result.sampleGroups.size() == m_options.sampleGroups)
                    break;
                // The third field is the group's size, kept with the sample.
                m_result.sampleGroups.append({rowValues(rows), {}, rows.Fields(2).Value().toLongLong()});
            } else if (!m_result.sampleGroups.isEmpty()) {
                // A later-ranked row joins the latest sample; the guard drops rows read before any
                // kept row.
                m_result.sampleGroups.last().repeats.append(rowValues(rows));
            }
        }
        rows.Close();
        m_result.sampleColumns = visibleColumns();
    });
}

// The rows of the groups the search kept for the preview, read by their numbers in the same snapshot.
void DedupRun::sampleGroupsFound()
{
    m_trap.dependentStep(146, [&] {
        // The statements are listed before m_duplicates is cleared, because statementsOfARun takes
        // its exclusion batches and its no-duplicates case from that list.
        m_state.rowsDeleted = m_duplicates.size();
        m_result.statementsOfARun = statementsOfARun();
        m_duplicates.clear();
        m_result.sampleColumns = visibleColumns();
        QList<qint64> numbers;
        for (const DuplicateGroups::Group& group : std::as_const(m_samples))
            numbers << group.kept << group.repeats;
        if (numbers.isEmpty())
            return;
        QHash<qint64, QVariantList> valuesOf;
        DbResultSet rows;
        rows.Open(m_dialect->rowsWithIdentities(rowSource(), rowIdentity(), numbers,
                                                m_numbering == RowNumbering::RowIdentity),
                  m_session);
        for (qint64 read = 0; !rows.Eof(); rows.MoveNext(), ++read) {
            const StoredValue number = rows.Stored(0);
            // The first stored column is the row's number, decoded first where the dialect tags
            // values. The running read count goes to RowNumberOf with it.
            valuesOf.insert(
                RowNumberOf(m_dialect->supports(Capability::TagsKeyValues) ? DecodeTaggedValue(number) : number, read),
                rowValues(rows));
        }
        rows.Close();
        for (const DuplicateGroups::Group& group : std::as_const(m_samples)) {
            // A number the read did not return gives an empty value list instead of failing.
            DuplicateGroupSample sample{valuesOf.value(group.kept), {}, group.rows};
            for (const qint64 number : group.repeats)
                sample.repeats.append(valuesOf.value(number));
            m_result.sampleGroups.append(sample);
        }
    });
}

// A dry run wrote nothing: its result is what a run would read, remove and keep.
DedupResult DedupRun::finishDryRun()
{
    m_result.rows.Close();
    m_result.rowsRead = m_state.rowsRead;
    m_result.duplicatesRemoved = m_state.rowsDeleted;
    // Every row read that is not removed stays: for example, 1000 rows read with 7 duplicates give
    // 993.
    m_result.rowsInNewTable = m_result.rowsRead - m_result.duplicatesRemoved;
    // Completed only when the trap has not stopped and has counted no failure since this run was
    // constructed.
    m_result.completed = !m_trap.stopped() && m_trap.failures() == m_failuresBefore;
    m_result.cancelled = m_trap.cancelled();
    return std::move(m_result);
}

// The writing statements in the order a run sends them, after the reads this dry run has sent too. Where
// the run numbers a copy, its numbers are those the dry run's numbered read gave.
QStringList DedupRun::statementsOfARun() const
{
    const SqlDialect& sql = *m_dialect;
    QStringList statements;
    // A table already holding the new name or the removed-rows name is dropped first, but only
    // where it exists and its drop is listed.
    if (m_newNameExists && m_request.newNameListed)
        statements << sql.dropTable(m_newName);
    if (m_removedToExists && m_options.removedToListed)
        statements << sql.dropTable(m_removedTo);
    // Keeping the first row in table order needs no ordering, so the order stays empty.
    const QString order = m_options.keepsFirstInTableOrder()
                              ? QString()
                              : sql.keepOrder(rowIdentity(), m_options.keep == KeepRow::Last, m_options.orderBy);
    const QStringList columns = visibleColumns();
    // On the server plan, one statement copies the first row of each group and the list ends
    // there, with no commit statement.
    if (m_plan == RunPlan::Server) {
        const QString key = groupingKey();
        statements << (m_numbering == RowNumbering::NumberedRead
                           ? sql.copyNumberedReadFirstOfEachGroup(m_newName, m_source, m_number, columns, key, order,
                                                                  m_removedTo)
                           : sql.copyFirstOfEachGroup(m_newName, m_source, rowIdentity(), key, order, m_removedTo));
        return statements;
    }
    if (m_copyNumbering)
        return statements + statementsOfANumberedCopy(*m_copyNumbering);
    const bool none = m_duplicates.isEmpty();
    const bool numbered = m_numbering == RowNumbering::NumberedRead;
    // The exclusion table is made and filled only when rows repeat and the dialect binds
    // exclusions through a temporary table. It is filled in one bulk statement where the dialect
    // offers one.
    if (!none && sql.exclusionBinding() == ExclusionBinding::TemporaryTable) {
        statements << sql.makeExclusionTable();
        if (const QString bulk = sql.fillExclusionsInBulk(); !bulk.isEmpty()) {
            statements << bulk;
        } else {
            // In the batches and the order the session sends them.
            for (const QList<qint64>& batch : DeletionBatches(m_duplicates, sql.deleteBatchSize()))
                statements << sql.fillExclusions(batch);
        }
    }
    // none is true when no row repeats, and is passed on to the copy.
    statements << (numbered ? sql.copyNumberedReadExcluding(m_newName, m_source, m_number, columns, none)
                            : sql.copyTableExcluding(m_newName, m_source, m_number, none));
    // The excluded rows are copied only when a removed-rows table is named.
    if (!m_removedTo.name.isEmpty())
        statements << (numbered ? sql.copyNumberedReadExcludedRows(m_removedTo, m_source, m_number, columns, none)
                                : sql.copyExcludedRows(m_removedTo, m_source, m_number, none));
    // Where the driver keeps the transaction, it commits without a statement of ours.
    return statements << (sql.supports(Capability::DriverKeepsTransactions) ? sql.afterDriverTransaction()
                                                                            : QStringList{sql.commit()});
}

QStringList DedupRun::statementsOfANumberedCopy(RowNumbering numbering) const
{
    const SqlDialect& sql = *m_dialect;
    QStringList statements;
    // With a sequence while copying, rows are numbered as they are copied; otherwise the plain
    // copy gets an added column numbered afterwards.
    if (numbering == RowNumbering::SequenceWhileCopying)
        statements << sql.dropSequence(kTempSequenceName) << sql.createSequence(kTempSequenceName)
                   << sql.copyTableNumberedFrom(m_newName, m_source, kTempColumnName, kTempSequenceName);
    else
        statements << sql.copyTable(m_newName, m_source) << sql.dropSequence(kTempSequenceName)
                   << sql.createSequence(kTempSequenceName) << sql.addNumberColumn(m_newName, kTempColumnName)
                   << sql.numberRows(m_newName, kTempColumnName, kTempSequenceName);
    statements << sql.indexNumberColumn(m_newName, kTempColumnName, kTempIndexName);
    if (sql.supports(Capability::DeletionsNeedStatistics))
        statements << sql.analyzeNumberColumn(m_newName, kTempColumnName);
    const QString order =
        m_options.keepsFirstInTableOrder()
            ? QString()
            : sql.keepOrder(sql.quoteIdentifier(kTempColumnName), m_options.keep == KeepRow::Last, m_options.orderBy);
    statements << sql.numberedKeyQuery(m_newName, kTempColumnName, m_request.columns, m_types, order);
    if (!m_removedTo.name.isEmpty()) {
        statements << sql.copyNoRows(m_removedTo, m_newName);
        // m_duplicates runs highest first, so reading it backwards fills the removed-rows table in
        // ascending batches. The deletions below keep the highest-first order.
        const QList<qint64> ascending(m_duplicates.crbegin(), m_duplicates.crend());
        for (const QList<qint64>& batch : DeletionBatches(ascending, sql.deleteBatchSize()))
            statements << sql.insertNumberedRows(m_removedTo, m_newName, kTempColumnName, batch);
        statements << sql.dropNumberColumn(m_removedTo, kTempColumnName);
    }
    for (const QList<qint64>& batch : DeletionBatches(m_duplicates, sql.deleteBatchSize()))
        statements << sql.deleteRows(m_newName, kTempColumnName, batch);
    // Where dropping the column also drops its index, no separate index drop is listed.
    if (!sql.supports(Capability::DroppingColumnDropsIndex))
        statements << sql.dropNumberIndex(kTempIndexName);
    return statements << sql.dropNumberColumn(m_newName, kTempColumnName);
}
