#include "engine/duplicatefinder.h"

#include <cstring>
#include <stdexcept>

#include <QHashFunctions>

namespace {

// The arena's blocks; a place is the block's number times this, plus the offset in it.
constexpr size_t kBlockSize = size_t(1) << 20;
constexpr size_t kMaxBlocks = (size_t(1) << 32) / kBlockSize - 1;
// The table is grown before it is fuller than this.
constexpr double kMaxLoad = 0.8;

quint8 tagOf(size_t hash)
{
    return quint8(hash >> 56);
}

} // namespace

size_t DefaultRowKeyHash(QByteArrayView key)
{
    return qHashBits(key.data(), size_t(key.size()), 0x9E3779B9u);
}

DuplicateFinder::DuplicateFinder(qsizetype expectedKeys, RowKeyHash hash) : m_hash(hash), m_blockUsed(kBlockSize)
{
    const size_t capacity = std::max<size_t>(16, size_t(double(std::max<qsizetype>(expectedKeys, 0)) / kMaxLoad) + 1);
    m_slots.assign(capacity, Slot{0, 0});
}

// Any capacity, not only powers of two: the hash's low half scaled to the table.
size_t DuplicateFinder::home(size_t hash) const
{
    return size_t((quint64(quint32(hash)) * quint64(m_slots.size())) >> 32);
}

bool DuplicateFinder::add(QByteArrayView key, size_t hash, quint32* place)
{
    if (double(m_distinct + 1) > kMaxLoad * double(m_slots.size()))
        grow();
    const quint8 tag = tagOf(hash);
    const size_t capacity = m_slots.size();
    for (size_t slot = home(hash);; slot = slot + 1 == capacity ? 0 : slot + 1) {
        const quint32 filed = m_slots[slot].place;
        if (filed == 0) {
            m_slots[slot] = Slot{store(key) + 1, tag};
            ++m_distinct;
            if (place)
                *place = m_slots[slot].place;
            return false;
        }
        if (m_slots[slot].tag == tag && stored(filed - 1) == key) {
            if (place)
                *place = filed;
            return true;
        }
    }
}

// The key as a length (seven bits a byte, lowest first) and its bytes; a key longer than a block gets a
// block of its own.
quint32 DuplicateFinder::store(QByteArrayView key)
{
    const size_t length = size_t(key.size());
    unsigned char prefix[10];
    size_t prefixLength = 0;
    for (size_t rest = length;; rest >>= 7) {
        prefix[prefixLength++] = (unsigned char)((rest & 0x7F) | (rest > 0x7F ? 0x80 : 0));
        if (rest <= 0x7F)
            break;
    }
    const size_t needed = prefixLength + length;
    if (needed > kBlockSize - m_blockUsed) {
        if (m_blocks.size() >= kMaxBlocks)
            throw std::length_error("The keys do not fit in the memory set aside for them.");
        // Not cleared: every byte is written before it is read.
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(std::max(needed, kBlockSize)));
        m_blockUsed = 0;
    }
    char* at = m_blocks.back().get() + m_blockUsed;
    std::memcpy(at, prefix, prefixLength);
    if (length)
        std::memcpy(at + prefixLength, key.data(), length);
    const quint32 place = quint32((m_blocks.size() - 1) * kBlockSize + m_blockUsed);
    m_blockUsed = needed > kBlockSize ? kBlockSize : m_blockUsed + needed;
    return place;
}

QByteArrayView DuplicateFinder::stored(quint32 place) const
{
    const auto* at = reinterpret_cast<const unsigned char*>(m_blocks[place / kBlockSize].get() + place % kBlockSize);
    size_t length = 0;
    int shift = 0;
    for (;; shift += 7) {
        const unsigned char byte = *at++;
        length |= size_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
    }
    return {reinterpret_cast<const char*>(at), qsizetype(length)};
}

// Twice the room; every kept key is filed again under its hash.
void DuplicateFinder::grow()
{
    std::vector<Slot> slots(m_slots.size() * 2, Slot{0, 0});
    m_slots.swap(slots);
    const size_t capacity = m_slots.size();
    for (const Slot& filed : slots) {
        if (filed.place == 0)
            continue;
        const size_t hash = m_hash(stored(filed.place - 1));
        size_t slot = home(hash);
        while (m_slots[slot].place != 0)
            slot = slot + 1 == capacity ? 0 : slot + 1;
        m_slots[slot] = Slot{filed.place, tagOf(hash)};
    }
}
