#include "engine/deduprun.h"

#include "core/canceltoken.h"
#include "core/errortrap.h"
#include "engine/keysearch.h"

// The dry run's own step: what a run would find and send, read in one snapshot, with nothing written.

namespace {

// The values of a row's table columns: the last columns of a query that reads them after its own.
QVariantList rowValues(const DbResultSet& rows, int columns)
{
    QVariantList values;
    const int count = rows.Fields().count();
    for (int i = std::max(0, count - columns); i < count; ++i)
        values << rows.Fields(i).Value();
    return values;
}

} // namespace

// Step 146: the groups with repeats, counted by the database (server plan) or as the search found them, the
// rows of the first few, and the statements a run with these findings would send.
void DedupRun::sampleGroups()
{
    m_trap.dependentStep(146, [&] {
        findSampleGroups();
        // Keeping none, the group's first row goes with the others.
        if (m_request.options.keep != KeepRow::None)
            return;
        for (DuplicateGroupSample& group : m_result.sampleGroups) {
            group.repeats.prepend(group.kept);
            group.kept.clear();
        }
    });
}

void DedupRun::findSampleGroups()
{
    {
        tell(DedupStage::Searching);
        const SqlDialect& sql = *m_facts.dialect;
        const DedupOptions& options = m_request.options;
        const RowSource& rows = m_facts.rows;
        const QStringList columns = m_facts.visibleColumns();
        const QString key = m_facts.plan == RunPlan::Server ? groupingKey() : QString();
        m_result.sampleColumns = columns;
        m_result.statementsOfARun = plan().statementsOfARun(m_duplicates, key, m_request.columns);
        if (m_facts.plan == RunPlan::Server) {
            DbResultSet counts;
            counts.Open(sql.countGroupsWithRepeats(rows, key), m_session);
            m_result.groupsWithRepeats = counts.Fields(0).Value().toLongLong();
            // Each group keeps one row, or with none kept, none.
            m_state.rowsDeleted = counts.Fields(1).Value().toLongLong() -
                                  (options.keep == KeepRow::None ? 0 : m_result.groupsWithRepeats);
            counts.Close();
            if (options.sampleGroups == 0 || m_result.groupsWithRepeats == 0)
                return;
            // The first groups by their kept row, each row after the group's kept row, rank and size.
            const QStringList names{m_facts.freeName(QStringLiteral("verallion_group")),
                                    m_facts.freeName(QStringLiteral("verallion_rank")),
                                    m_facts.freeName(QStringLiteral("verallion_rows"))};
            DbResultSet found;
            found.setReadOnce(true);
            found.Open(sql.rowsOfGroupsWithRepeats(
                           rows, key, sql.keepOrder(rows.identity, options.keep == KeepRow::Last, options.orderBy),
                           names, kSampleRepeats + 1),
                       m_session);
            for (; !found.Eof(); found.MoveNext()) {
                checkCancel();
                if (found.Fields(1).Value().toLongLong() == 1) {
                    if (m_result.sampleGroups.size() == options.sampleGroups)
                        break;
                    m_result.sampleGroups.append(
                        {rowValues(found, int(columns.size())), {}, found.Fields(2).Value().toLongLong()});
                } else if (!m_result.sampleGroups.isEmpty()) {
                    m_result.sampleGroups.last().repeats.append(rowValues(found, int(columns.size())));
                }
            }
            return;
        }
        // The rows of the groups the search kept, read by their names in the same snapshot.
        QList<qint64> names;
        for (const DuplicateGroups::Group& group : std::as_const(m_samples))
            names << group.kept << group.repeats;
        if (names.isEmpty())
            return;
        QHash<qint64, QVariantList> valuesOf;
        DbResultSet found;
        // Counting first wraps the read, and its two row-name columns, in a sub-query, which MariaDB refuses; its
        // reader reads once as typed as otherwise. Elsewhere a read-once reader may give bytes as their text.
        found.setReadOnce(sql.supports(Capability::DriverBuffersResults));
        found.Open(sql.rowsWithIdentities(rows, names), m_session);
        const bool tagged = sql.supports(Capability::TagsKeyValues);
        for (qint64 read = 0; !found.Eof(); found.MoveNext(), ++read) {
            const StoredValue name = found.Stored(0);
            valuesOf.insert(RowNumberOf(tagged ? DecodeTaggedValue(name) : name, read),
                            rowValues(found, int(columns.size())));
        }
        for (const DuplicateGroups::Group& group : std::as_const(m_samples)) {
            DuplicateGroupSample sample{valuesOf.value(group.kept), {}, group.rows};
            for (const qint64 number : group.repeats)
                sample.repeats.append(valuesOf.value(number));
            m_result.sampleGroups.append(sample);
        }
    }
}
