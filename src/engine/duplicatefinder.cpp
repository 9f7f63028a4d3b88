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

quint16 tagOf(size_t hash)
{
    return quint16(hash >> 48);
}

} // namespace

size_t DefaultRowKeyHash(QByteArrayView key)
{
    return qHashBits(key.data(), size_t(key.size()), 0x9E3779B9u);
}

DuplicateFinder::DuplicateFinder(qsizetype expectedKeys, RowKeyHash hash) : m_hash(hash), m_blockUsed(kBlockSize)
{
    const size_t capacity = std::max<size_t>(16, size_t(double(std::max<qsizetype>(expectedKeys, 0)) / kMaxLoad) + 1);
    m_places.assign(capacity, 0);
    m_tags.assign(capacity, 0);
}

// Any capacity, not only powers of two: the hash's low half scaled to the table.
size_t DuplicateFinder::home(size_t hash) const
{
    return size_t((quint64(quint32(hash)) * quint64(m_places.size())) >> 32);
}

bool DuplicateFinder::add(QByteArrayView key, quint32* place)
{
    if (double(m_distinct + 1) > kMaxLoad * double(m_places.size()))
        grow();
    const size_t hash = m_hash(key);
    const quint16 tag = tagOf(hash);
    const size_t capacity = m_places.size();
    for (size_t slot = home(hash);; slot = slot + 1 == capacity ? 0 : slot + 1) {
        const quint32 filed = m_places[slot];
        if (filed == 0) {
            m_places[slot] = store(key) + 1;
            m_tags[slot] = tag;
            ++m_distinct;
            if (place)
                *place = m_places[slot];
            return false;
        }
        if (m_tags[slot] == tag && stored(filed - 1) == key) {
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
        m_blocks.push_back(std::make_unique<char[]>(std::max(needed, kBlockSize)));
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
    std::vector<quint32> places(m_places.size() * 2, 0);
    std::vector<quint16> tags(places.size(), 0);
    m_places.swap(places);
    m_tags.swap(tags);
    const size_t capacity = m_places.size();
    for (const quint32 place : places) {
        if (place == 0)
            continue;
        const size_t hash = m_hash(stored(place - 1));
        size_t slot = home(hash);
        while (m_places[slot] != 0)
            slot = slot + 1 == capacity ? 0 : slot + 1;
        m_places[slot] = place;
        m_tags[slot] = tagOf(hash);
    }
}
