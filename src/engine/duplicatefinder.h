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
// byte arena (its length, then its bytes) and a hash table of six bytes a slot (the key's place in the arena
// and 16 bits of its hash); keys whose bits agree are compared in full, so a collision never makes two
// different keys equal. expectedKeys sizes the table up front; it grows when more come. Holds at most
// 4 GiB of keys. Not shared between threads.
class DuplicateFinder
{
public:
    explicit DuplicateFinder(qsizetype expectedKeys = 0, RowKeyHash hash = DefaultRowKeyHash);

    // True when the key equals a key added before; otherwise the key is kept and false returned. Where place
    // is given, it receives the kept key's place: the same for equal keys, and higher for each new one.
    bool add(QByteArrayView key, quint32* place = nullptr);
    qsizetype distinct() const { return m_distinct; }

private:
    quint32 store(QByteArrayView key);
    QByteArrayView stored(quint32 place) const;
    size_t home(size_t hash) const;
    void grow();

    RowKeyHash m_hash;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_blockUsed;
    std::vector<quint32> m_places; // 1 + the key's place in the arena; 0 for an empty slot
    std::vector<quint16> m_tags;
    qsizetype m_distinct = 0;
};
