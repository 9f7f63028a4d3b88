#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include <QList>

#include "db/storedvalue.h"
#include "engine/duplicategroups.h"
#include "engine/rowkeys.h"

// Finds the rows whose key repeats an earlier row's on a thread of its own, while the calling thread reads
// the rows: the reader hands each row's number and key values over in batches, and the keys are built and
// filed (RowKeys, DuplicateFinder) on the other core. The rows must come in the table's order. Used by one
// thread; destroying it before finish() stops the search.
class ParallelDuplicateSearch
{
public:
    // rule: how texts and nulls are matched. tally: whether the groups are followed too (groups()). keepNone:
    // the first row of a group that has repeats is found too, so that none of the group stays.
    explicit ParallelDuplicateSearch(qint64 expectedRows, const KeyRule& rule = {}, bool tally = false,
                                     bool keepNone = false);
    ~ParallelDuplicateSearch();
    ParallelDuplicateSearch(const ParallelDuplicateSearch&) = delete;
    ParallelDuplicateSearch& operator=(const ParallelDuplicateSearch&) = delete;

    // Copies the row (its number, then its key values) into the batch under way. Throws what the search
    // met since the last call.
    void add(qint64 number, const StoredValue* values, int count);
    // The numbers of the rows found to repeat an earlier one, in the order they came (with keepNone, every
    // row of a group that has repeats, in the order of their numbers); throws what the search met.
    QList<qint64> finish();
    // The duplicates found so far, for progress (any thread).
    qint64 found() const;
    // After finish(), with tally: the groups of equal keys.
    const DuplicateGroups& groups() const { return m_groups; }

private:
    void send();
    void search(qint64 expectedRows, const KeyRule& rule, bool tally);
    void rethrowFailure();

    std::string m_batch;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_queue;
    bool m_done = false;
    bool m_stop = false;
    bool m_keepNone = false;
    std::exception_ptr m_failure;
    QList<qint64> m_duplicates;
    DuplicateGroups m_groups; // the search thread's until it ends
    std::thread m_thread;
};
