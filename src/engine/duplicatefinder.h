#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <QByteArrayView>
#include <QtGlobal>

// The hash keys are filed under; replaceable so that tests can force collisions.
using RowKeyHash = size_t (*)(QByteArrayView key);
size_t DefaultRowKeyHash(QByteArrayView key);

// Finds, one key at a time, each key that equals a key seen before. Keeps one copy of each distinct key in a
// byte arena (its length, then its bytes) and a hash table of five bytes a slot (the key's place in the arena
// and 8 bits of its hash, side by side so that a probe misses the cache once); keys whose bits agree are
// compared in full, so a collision never makes two different keys equal. expectedKeys sizes the table up
// front; it grows when more come. Holds at most 4 GiB of keys. Not shared between threads.
class DuplicateFinder
{
public:
    explicit DuplicateFinder(qsizetype expectedKeys = 0, RowKeyHash hash = DefaultRowKeyHash);

    // True when the key equals a key added before; otherwise the key is kept and false returned. Where place
    // is given, it receives the kept key's place: the same for equal keys, and higher for each new one.
    bool add(QByteArrayView key, quint32* place = nullptr) { return add(key, m_hash(key), place); }
    // The same with the key's hash (hashOf) taken before, for instance to fetch its slot first.
    bool add(QByteArrayView key, size_t hash, quint32* place = nullptr);
    size_t hashOf(QByteArrayView key) const { return m_hash(key); }
    // Asks the processor to bring in the slot a key of this hash is looked for first, so that a few keys
    // hashed ahead are added without waiting for memory one after another.
    void prefetch(size_t hash) const { __builtin_prefetch(m_slots.data() + home(hash)); }
    qsizetype distinct() const { return m_distinct; }

private:
    quint32 store(QByteArrayView key);
    QByteArrayView stored(quint32 place) const;
    size_t home(size_t hash) const;
    void grow();

    RowKeyHash m_hash;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_blockUsed;
#pragma pack(push, 1)
    struct Slot
    {
        quint32 place; // 1 + the key's place in the arena; 0 for an empty slot
        quint8 tag;
    };
#pragma pack(pop)
    std::vector<Slot> m_slots;
    qsizetype m_distinct = 0;
};
