#pragma once

#include <utility>
#include <vector>

#include <QList>
#include <QtGlobal>

// What a dry run tells of the groups of equal keys: how many have repeats, and which rows make up the first
// few. Fed one row at a time in the order the rows are ranked (the kept row of each group first), with the
// place DuplicateFinder gave the group's key. Holds 12 bytes for each group and 16 for each repeat. Not
// shared between threads.
class DuplicateGroups
{
public:
    struct Group
    {
        qint64 kept = 0;       // the number of the row that stays
        QList<qint64> repeats; // the numbers of (some of) the rows that go, in their rank
        qint64 rows = 0;       // the group's rows, the kept one included
    };

    // The first row of a group (places rise with each new group).
    void kept(quint32 place, qint64 number);
    // A row whose key is that of the group at place.
    void repeat(quint32 place, qint64 number);

    qint64 groupsWithRepeats() const;
    // The kept row of each group that has repeats, for a run that keeps none of such a group.
    QList<qint64> keptOfGroupsWithRepeats() const;
    // At most count of the groups that have repeats, those whose kept row has the lowest number first, each
    // with at most repeatsEach of its repeats.
    QList<Group> first(int count, int repeatsEach) const;

private:
    std::vector<quint32> m_places;                     // of each group, in the order they came
    std::vector<qint64> m_kept;                        // the kept row of each group
    std::vector<std::pair<quint32, qint64>> m_repeats; // the group's index and the row's number
};
