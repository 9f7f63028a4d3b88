#include "engine/parallelsearch.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "engine/rowkeys.h"

namespace {

// A batch goes over when it holds this many bytes; this many batches may wait at once.
constexpr size_t kBatchBytes = 64 * 1024;
constexpr size_t kMostWaiting = 4;
// How many keys are hashed, and their slots fetched, before they are filed.
constexpr size_t kHashedAhead = 16;

template <typename T> void put(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T> T take(const char*& at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

// The key columns whose values repeat in the first batch (fewer distinct than three quarters of its rows): their
// parts are filed as codes from the first key on. A column of values that hardly repeat would only pay for
// looking each one up. Decided once, before any key is filed, so that each part is always written one way.
std::vector<bool> RepeatingColumns(const std::string& batch)
{
    std::vector<std::unordered_set<std::string_view>> seen;
    size_t rows = 0;
    for (const char* at = batch.data(); at < batch.data() + batch.size(); ++rows) {
        take<qint64>(at);
        const auto count = size_t(take<qint32>(at));
        seen.resize(std::max(seen.size(), count));
        for (size_t i = 0; i < count; ++i) {
            const auto kind = StoredValue::Kind(take<quint8>(at));
            size_t length = 0;
            if (kind == StoredValue::Kind::Integer || kind == StoredValue::Kind::Real)
                length = sizeof(qint64);
            else if (kind != StoredValue::Kind::Null)
                length = take<quint32>(at);
            seen[i].insert(std::string_view(at, length));
            at += length;
        }
    }
    std::vector<bool> repeating;
    for (const auto& values : seen)
        repeating.push_back(values.size() * 4 < rows * 3);
    return repeating;
}

} // namespace

ParallelDuplicateSearch::ParallelDuplicateSearch(qint64 expectedRows, const KeyRule& rule, bool tally, bool keepNone)
    // Keeping none needs each group's first row, which the tally of the groups holds.
    : m_keepNone(keepNone),
      m_thread([this, expectedRows, rule, tally, keepNone] { search(expectedRows, rule, tally || keepNone); })
{
    m_batch.reserve(kBatchBytes + 4096);
}

ParallelDuplicateSearch::~ParallelDuplicateSearch()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

// A row: its number, how many values, then each value's kind and its number or its bytes.
void ParallelDuplicateSearch::add(qint64 number, const StoredValue* values, int count)
{
    put(m_batch, number);
    put(m_batch, qint32(count));
    for (int i = 0; i < count; ++i) {
        const StoredValue& value = values[i];
        put(m_batch, quint8(value.kind));
        switch (value.kind) {
        case StoredValue::Kind::Null:
            break;
        case StoredValue::Kind::Integer:
            put(m_batch, value.integer);
            break;
        case StoredValue::Kind::Real:
            put(m_batch, value.real);
            break;
        default:
            put(m_batch, quint32(value.bytes.size()));
            m_batch.append(value.bytes.data(), size_t(value.bytes.size()));
            break;
        }
    }
    if (m_batch.size() >= kBatchBytes)
        send();
}

void ParallelDuplicateSearch::send()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_queue.size() < kMostWaiting || m_failure; });
    if (m_failure) {
        lock.unlock();
        rethrowFailure();
    }
    m_queue.push_back(std::move(m_batch));
    lock.unlock();
    m_changed.notify_all();
    m_batch = std::string();
    m_batch.reserve(kBatchBytes + 4096);
}

QList<qint64> ParallelDuplicateSearch::finish()
{
    if (!m_batch.empty())
        send();
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
    m_thread.join(); // the search ends once every batch is filed, or at its first failure
    rethrowFailure();
    if (m_keepNone) {
        m_duplicates += m_groups.keptOfGroupsWithRepeats();
        std::sort(m_duplicates.begin(), m_duplicates.end());
    }
    return m_duplicates;
}

qint64 ParallelDuplicateSearch::found() const
{
    const std::lock_guard lock(m_mutex);
    return m_duplicates.size();
}

void ParallelDuplicateSearch::rethrowFailure()
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

// The search's thread: builds and files each key of each batch as it comes.
void ParallelDuplicateSearch::search(qint64 expectedRows, const KeyRule& rule, bool tally)
{
    try {
        RowKeys keys;
        keys.setRule(rule);
        bool first = true;
        DuplicateFinder finder(expectedRows);
        std::vector<StoredValue> values;
        struct Hashed
        {
            qint64 number;
            size_t hash;
            size_t start; // in hashedKeys
            size_t length;
        };
        std::vector<Hashed> hashed;
        std::string hashedKeys;
        for (;;) {
            std::string batch;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return !m_queue.empty() || m_done || m_stop; });
                if (m_stop || m_queue.empty())
                    return;
                batch = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_changed.notify_all();
            if (first)
                keys.shareParts(RepeatingColumns(batch));
            first = false;
            QList<qint64> found;
            // Keys are hashed a few rows ahead of filing, their slots fetched meanwhile: the table is far
            // larger than the cache, and one miss after another would hold the search up.
            const auto fileHashed = [&] {
                for (const Hashed& row : hashed) {
                    quint32 place = 0;
                    const QByteArrayView key(hashedKeys.data() + row.start, qsizetype(row.length));
                    const bool repeated = finder.add(key, row.hash, tally ? &place : nullptr);
                    if (repeated)
                        found.append(row.number);
                    if (tally && repeated)
                        m_groups.repeat(place, row.number);
                    else if (tally)
                        m_groups.kept(place, row.number);
                }
                hashed.clear();
                hashedKeys.clear();
            };
            for (const char* at = batch.data(); at < batch.data() + batch.size();) {
                const qint64 number = take<qint64>(at);
                values.resize(size_t(take<qint32>(at)));
                keys.beginKey();
                for (StoredValue& value : values) {
                    value.kind = StoredValue::Kind(take<quint8>(at));
                    if (value.kind == StoredValue::Kind::Integer) {
                        value.integer = take<qint64>(at);
                    } else if (value.kind == StoredValue::Kind::Real) {
                        value.real = take<double>(at);
                    } else if (value.kind != StoredValue::Kind::Null) {
                        const quint32 length = take<quint32>(at);
                        value.bytes = QByteArrayView(at, qsizetype(length));
                        at += length;
                    }
                    keys.appendStored(value);
                }
                // Every key ends with the same separator: filed without it.
                const QByteArrayView key = keys.currentKey().chopped(1);
                const size_t hash = finder.hashOf(key);
                finder.prefetch(hash);
                hashed.push_back({number, hash, hashedKeys.size(), size_t(key.size())});
                hashedKeys.append(key.data(), size_t(key.size()));
                if (hashed.size() == kHashedAhead)
                    fileHashed();
            }
            fileHashed();
            const std::lock_guard lock(m_mutex);
            m_duplicates += found;
        }
    } catch (...) {
        const std::lock_guard lock(m_mutex);
        m_failure = std::current_exception();
        m_changed.notify_all();
    }
}
