#include "engine/rowkeys.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <QDate>
#include <QDateTime>
#include <QHashFunctions>
#include <QTime>

namespace {

// The separator after each key part. Text forms are encoded so that no byte of them is 0xFF or 0xFE.
constexpr char kPartEnd = char(0xFF);
constexpr char kEscape = char(0xFE);

// Each UTF-16 code unit as one to three bytes (the UTF-8 scheme applied to code units, so unpaired
// surrogates survive and different texts never encode alike).
void appendUtf16(std::string& out, QStringView text)
{
    const size_t start = out.size();
    out.resize(start + size_t(text.size()) * 3);
    char* to = out.data() + start;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            *to++ = char(c);
        } else if (c < 0x800) {
            *to++ = char(0xC0 | (c >> 6));
            *to++ = char(0x80 | (c & 0x3F));
        } else {
            *to++ = char(0xE0 | (c >> 12));
            *to++ = char(0x80 | ((c >> 6) & 0x3F));
            *to++ = char(0x80 | (c & 0x3F));
        }
    }
    out.resize(size_t(to - out.data()));
}

template <typename T> void appendNumber(std::string& out, T value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendDouble(std::string& out, double value)
{
    if (value == 0) // 0 and -0 are the same value
        value = 0;
    if (std::isnan(value)) {
        out.append("nan");
        return;
    }
    appendNumber(out, value); // shortest form that reads back as the same double
}

} // namespace

void RowKeys::reserve(qsizetype keys)
{
    m_starts.reserve(size_t(keys));
    m_lengths.reserve(size_t(keys));
}

void RowKeys::beginKey()
{
    m_current.clear();
}

void RowKeys::appendValue(const QVariant& value)
{
    appendTextForm(m_current, value);
    m_current.push_back(kPartEnd);
}

void RowKeys::appendBytes(QByteArrayView bytes)
{
    // Raw bytes may hold the part separator: it and the escape byte are escaped so that parts stay apart.
    const size_t start = m_current.size();
    m_current.resize(start + size_t(bytes.size()) * 2 + 1);
    char* to = m_current.data() + start;
    for (const char byte : bytes) {
        if (byte == kPartEnd || byte == kEscape) {
            *to++ = kEscape;
            *to++ = byte == kPartEnd ? '\x01' : '\x02';
        } else {
            *to++ = byte;
        }
    }
    *to++ = kPartEnd;
    m_current.resize(size_t(to - m_current.data()));
}

void RowKeys::endKey()
{
    store();
}

void RowKeys::appendKey(const QVariantList& values)
{
    beginKey();
    for (const QVariant& value : values)
        appendValue(value);
    endKey();
}

void RowKeys::store()
{
    const size_t length = m_current.size();
    if (length > std::numeric_limits<quint32>::max())
        throw std::length_error("A row key is too long.");
    if (m_starts.size() >= size_t(std::numeric_limits<int>::max()))
        throw std::overflow_error("Too many rows to number.");
    if (length == 0) {
        static const char empty = 0;
        m_starts.push_back(&empty);
        m_lengths.push_back(0);
        return;
    }
    if (length > kBlockSize - m_blockUsed) {
        m_blocks.push_back(std::make_unique<char[]>(std::max(length, kBlockSize)));
        m_blockUsed = 0;
    }
    char* start = m_blocks.back().get() + m_blockUsed;
    if (length)
        std::memcpy(start, m_current.data(), length);
    // A key longer than a block fills its own block; the next key starts a fresh one.
    m_blockUsed = length > kBlockSize ? kBlockSize : m_blockUsed + length;
    m_starts.push_back(start);
    m_lengths.push_back(quint32(length));
}

void RowKeys::appendTextForm(std::string& out, const QVariant& value)
{
    if (value.isNull())
        return;
    switch (value.typeId()) {
    case QMetaType::QString:
        appendUtf16(out, *static_cast<const QString*>(value.constData()));
        return;
    case QMetaType::LongLong:
        appendNumber(out, *static_cast<const qlonglong*>(value.constData()));
        return;
    case QMetaType::Int:
        appendNumber(out, *static_cast<const int*>(value.constData()));
        return;
    case QMetaType::UInt:
        appendNumber(out, *static_cast<const uint*>(value.constData()));
        return;
    case QMetaType::ULongLong:
        appendNumber(out, *static_cast<const qulonglong*>(value.constData()));
        return;
    case QMetaType::Double:
        appendDouble(out, *static_cast<const double*>(value.constData()));
        return;
    case QMetaType::Float:
        appendDouble(out, double(*static_cast<const float*>(value.constData())));
        return;
    case QMetaType::QByteArray:
        out.append(static_cast<const QByteArray*>(value.constData())->toHex().constData());
        return;
    case QMetaType::QDate:
        appendUtf16(out, static_cast<const QDate*>(value.constData())->toString(Qt::ISODate));
        return;
    case QMetaType::QTime:
        appendUtf16(out, static_cast<const QTime*>(value.constData())->toString(Qt::ISODateWithMs));
        return;
    case QMetaType::QDateTime:
        appendUtf16(out, static_cast<const QDateTime*>(value.constData())->toString(Qt::ISODateWithMs));
        return;
    default:
        appendUtf16(out, value.toString());
        return;
    }
}

size_t DefaultRowKeyHash(QByteArrayView key)
{
    return qHashBits(key.data(), size_t(key.size()), 0x9E3779B9u);
}

QList<int> FindDuplicateRows(const RowKeys& keys, const std::function<void()>& yield, RowKeyHash hash)
{
    const size_t count = size_t(keys.size());
    QList<int> result;
    if (count < 2)
        return result;

    // Open addressing, at most half full: each slot holds a key's hash and its index + 1 (0 = empty).
    size_t capacity = 16;
    while (capacity < count * 2)
        capacity *= 2;
    const size_t mask = capacity - 1;
    struct Slot
    {
        quint32 hash;
        quint32 indexPlusOne;
    };
    std::vector<Slot> slots(capacity, Slot{0, 0});
    std::vector<bool> repeated(count, false);
    qsizetype found = 0;

    for (size_t i = 0; i < count; ++i) {
        if (yield && (i & 4095) == 0)
            yield();
        const QByteArrayView key = keys.key(qsizetype(i));
        const size_t full = hash(key);
        const quint32 tag = quint32(full ^ (full >> 32));
        for (size_t slot = (full ^ (full >> 29)) & mask;; slot = (slot + 1) & mask) {
            Slot& entry = slots[slot];
            if (entry.indexPlusOne == 0) {
                entry = {tag, quint32(i + 1)};
                break;
            }
            if (entry.hash == tag && keys.key(qsizetype(entry.indexPlusOne - 1)) == key) {
                repeated[i] = true;
                ++found;
                break;
            }
        }
    }

    result.reserve(found);
    for (size_t i = count; i-- > 0;) {
        if (repeated[i])
            result.append(int(i + 1));
    }
    return result;
}
