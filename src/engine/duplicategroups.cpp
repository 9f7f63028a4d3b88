/*
 * Files each row under the group whose key DuplicateFinder placed, by that place: kept() opens a
 * group, repeat() finds it by binary search and records the group's index with the row. The counts
 * and samples are then derived from the recorded repeats, so a group without repeats never shows.
 */
#include "engine/duplicategroups.h"

#include <algorithm>

#include <QHash>

void DuplicateGroups::kept(quint32 place, qint64 number)
{
    m_places.push_back(place);
    m_kept.push_back(number);
}

void DuplicateGroups::repeat(quint32 place, qint64 number)
{
    // Binary search holds only because kept() is called with rising places, keeping m_places
    // sorted.
    const auto found = std::lower_bound(m_places.cbegin(), m_places.cend(), place);
    if (found == m_places.cend() || *found != place)
        return; // a group that came before the tally began
    m_repeats.emplace_back(quint32(found - m_places.cbegin()), number);
}

qint64 DuplicateGroups::groupsWithRepeats() const
{
    std::vector<bool> repeated(m_places.size(), false);
    qint64 groups = 0;
    // A group with several repeats is counted once.
    for (const auto& [group, number] : m_repeats) {
        if (!repeated[group]) {
            repeated[group] = true;
            ++groups;
        }
    }
    return groups;
}

QList<qint64> DuplicateGroups::keptOfGroupsWithRepeats() const
{
    std::vector<bool> repeated(m_places.size(), false);
    for (const auto& [group, number] : m_repeats)
        repeated[group] = true;
    QList<qint64> kept;
    for (size_t group = 0; group < repeated.size(); ++group) {
        if (repeated[group])
            kept.append(m_kept[group]);
    }
    return kept;
}

QList<DuplicateGroups::Group> DuplicateGroups::first(int count, int repeatsEach) const
{
    QHash<quint32, qint64> rows; // of each group with repeats
    for (const auto& [group, number] : m_repeats)
        ++rows[group];
    std::vector<quint32> groups;
    groups.reserve(size_t(rows.size()));
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        groups.push_back(it.key());
    // A negative count chooses none.
    const size_t chosen = std::min(groups.size(), size_t(std::max(count, 0)));
    // Only the chosen groups are ordered, by kept row number: with count 2 and five groups, the
    // two lowest come first, in order.
    std::partial_sort(groups.begin(), groups.begin() + qsizetype(chosen), groups.end(),
                      [&](quint32 a, quint32 b) { return m_kept[a] < m_kept[b]; });
    groups.resize(chosen);

    QList<Group> result;
    QHash<quint32, qsizetype> at;
    for (const quint32 group : groups) {
        at.insert(group, result.size());
        // The repeats tallied plus one for the kept row.
        result.append({m_kept[group], {}, rows.value(group) + 1});
    }
    for (const auto& [group, number] : m_repeats) {
        const auto found = at.constFind(group);
        // Repeats come in the order they were fed, so each group keeps its first repeatsEach of
        // them.
        if (found != at.cend() && result[*found].repeats.size() < repeatsEach)
            result[*found].repeats.append(number);
    }
    return result;
}
