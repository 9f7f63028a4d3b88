#include "engine/rowkeys.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <QHashFunctions>
#include <QString>
#include <QUtf8StringView>

namespace {

// The separator after each key part. Parts are encoded so that no byte of them is 0xFF, and 0xFE only ever
// starts an escape: 0xFE 0x01 for a 0xFF byte, 0xFE 0x02 for a 0xFE byte, and 0xFE 0x03 as the mark that
// opens a blob's part.
constexpr char kPartEnd = char(0xFF);
constexpr char kEscape = char(0xFE);
constexpr char kBlobMark = char(0x03);
// The part of a null where it is not the empty text (KeyRule::nullDistinct): no text's part is this.
constexpr char kNullMark = char(0x04);
// A part a column's dictionary holds (RowKeys::shareParts): the escape, then 0x10 plus the code's high bits
// (0x10 to 0x2F) and its low seven bits: three bytes, never 0xFE or 0xFF after the escape.
constexpr char kCodeMark = char(0x10);
constexpr size_t kCodeLength = 3;
constexpr int kMostCodes = 32 * 128;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

// The parts of more than kCodeLength bytes one column has given, up to kMostCodes of them, each under the
// number it came as; a part first met once the dictionary is full never gets one, so a part is always
// written the same way.
class RowKeys::PartDictionary
{
public:
    // The part's code, given it now where there is room; -1 where it has none.
    int codeOf(std::string_view part)
    {
        if (m_slots.empty())
            m_slots.assign(kSlots, 0);
        const size_t hash = qHashBits(part.data(), part.size(), 0x51ED270B);
        const quint32 tag = quint32(hash >> 48) << 16;
        for (size_t slot = hash % kSlots;; slot = (slot + 1) % kSlots) {
            const quint32 filed = m_slots[slot];
            if (filed == 0) {
                if (m_parts.size() >= size_t(kMostCodes))
                    return -1;
                m_parts.push_back({m_bytes.size(), part.size()});
                m_bytes.append(part);
                m_slots[slot] = tag | quint32(m_parts.size());
                return int(m_parts.size() - 1);
            }
            if ((filed & 0xFFFF0000u) != tag)
                continue;
            const quint32 code = (filed & 0xFFFFu) - 1;
            const auto [start, length] = m_parts[code];
            if (std::string_view(m_bytes).substr(start, length) == part)
                return int(code);
        }
    }

private:
    static constexpr size_t kSlots = 2 * kMostCodes; // never full: a probe always ends
    std::vector<quint32> m_slots;                    // 16 bits of the part's hash, then 1 + its code; 0: empty
    std::vector<std::pair<size_t, size_t>> m_parts;  // by code: where in m_bytes, and how long
    std::string m_bytes;
};

QByteArray TextForMatching(QByteArrayView text, const KeyRule& rule)
{
    if (rule.trim) {
        while (!text.isEmpty() && isBlank(text.front()))
            text = text.sliced(1);
        while (!text.isEmpty() && isBlank(text.back()))
            text.chop(1);
    }
    QByteArray matched = text.toByteArray();
    if (!rule.ignoreCase)
        return matched;
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (!ascii && QUtf8StringView(text).isValidUtf8())
        return QString::fromUtf8(text).toCaseFolded().toUtf8();
    for (char& c : matched) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return matched;
}

void RowKeys::reserve(qsizetype keys)
{
    m_starts.reserve(size_t(keys));
    m_lengths.reserve(size_t(keys));
}

RowKeys::RowKeys() = default;
RowKeys::~RowKeys() = default;
RowKeys::RowKeys(RowKeys&&) noexcept = default;
RowKeys& RowKeys::operator=(RowKeys&&) noexcept = default;

void RowKeys::shareParts(std::vector<bool> columns)
{
    if (!m_dictionaries)
        m_dictionaries = std::make_unique<std::vector<PartDictionary>>();
    m_sharedColumns = std::move(columns);
}

void RowKeys::beginKey()
{
    m_current.clear();
    m_part = 0;
}

void RowKeys::appendStored(const StoredValue& value)
{
    const size_t start = m_current.size();
    appendStoredPart(value);
    sharePart(start);
}

// The part that begins at start, up to its end byte, written as its code where its column's dictionary has one.
void RowKeys::sharePart(size_t start)
{
    const size_t column = m_part++;
    const size_t length = m_current.size() - 1 - start;
    if (!m_dictionaries || length <= kCodeLength ||
        (!m_sharedColumns.empty() && (column >= m_sharedColumns.size() || !m_sharedColumns[column])))
        return;
    if (m_dictionaries->size() <= column)
        m_dictionaries->resize(column + 1);
    const int code = (*m_dictionaries)[column].codeOf(std::string_view(m_current).substr(start, length));
    if (code < 0)
        return;
    m_current.resize(start);
    m_current += kEscape;
    m_current += char(kCodeMark + (code >> 7));
    m_current += char(code & 0x7F);
    m_current += kPartEnd;
}

void RowKeys::appendStoredPart(const StoredValue& value)
{
    using Kind = StoredValue::Kind;
    switch (value.kind) {
    case Kind::Null:
        if (m_rule.nullDistinct) {
            m_current += kEscape;
            m_current += kNullMark;
        }
        break;
    case Kind::Real:
        appendReal(value.real);
        break;
    case Kind::Integer:
    case Kind::Decimal:
        if (AppendCanonicalNumber(m_current, value))
            break;
        appendPart(value.bytes); // a driver's "number" that is none: its text
        return;
    case Kind::Blob:
        m_current += kEscape;
        m_current += kBlobMark;
        appendPart(value.bytes);
        return;
    case Kind::Text:
        appendText(value.bytes);
        return;
    case Kind::Other:
        appendPart(value.bytes);
        return;
    }
    m_current.push_back(kPartEnd);
}

// The shortest digits of a real take hundreds of instructions to find; a column's values repeat often, so
// the forms of recent ones are kept, filed under their bits.
void RowKeys::appendReal(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (!m_realForms)
        m_realForms = std::make_unique<RealForm[]>(kRealForms);
    RealForm& form = m_realForms[size_t((bits * 0x9E3779B97F4A7C15ull) >> 52) % kRealForms];
    if (form.length == 0 || form.bits != bits) {
        const size_t start = m_current.size();
        AppendCanonicalReal(m_current, value);
        const size_t length = m_current.size() - start;
        if (length < sizeof form.text) {
            form.bits = bits;
            form.length = quint8(length);
            std::memcpy(form.text, m_current.data() + start, length);
        }
        return;
    }
    m_current.append(form.text, form.length);
}

void RowKeys::appendValue(const QVariant& value)
{
    appendStored(StoredValueOf(value));
}

void RowKeys::appendBytes(QByteArrayView bytes)
{
    const size_t start = m_current.size();
    appendText(bytes);
    sharePart(start);
}

void RowKeys::appendText(QByteArrayView bytes)
{
    if (m_rule.changesTexts())
        appendPart(TextForMatching(bytes, m_rule));
    else
        appendPart(bytes);
}

void RowKeys::appendPart(QByteArrayView bytes)
{
    // Bytes may hold the part separator: it and the escape byte are escaped so that parts stay apart. Most
    // hold neither (text in UTF-8 never does) and are taken as they are.
    const size_t size = size_t(bytes.size());
    if (!std::memchr(bytes.data(), kPartEnd, size) && !std::memchr(bytes.data(), kEscape, size)) {
        m_current.append(bytes.data(), size);
        m_current.push_back(kPartEnd);
        return;
    }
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
    std::memcpy(start, m_current.data(), length);
    // A key longer than a block fills its own block; the next key starts a fresh one.
    m_blockUsed = length > kBlockSize ? kBlockSize : m_blockUsed + length;
    m_starts.push_back(start);
    m_lengths.push_back(quint32(length));
}

QList<int> FindDuplicateRows(const RowKeys& keys, const std::function<void()>& yield, RowKeyHash hash)
{
    const qsizetype count = keys.size();
    DuplicateFinder finder(count, hash);
    std::vector<bool> repeated(size_t(count), false);
    qsizetype found = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (yield && (i & 4095) == 0)
            yield();
        if (finder.add(keys.key(i))) {
            repeated[size_t(i)] = true;
            ++found;
        }
    }
    QList<int> result;
    result.reserve(found);
    for (qsizetype i = count; i-- > 0;) {
        if (repeated[size_t(i)])
            result.append(int(i + 1));
    }
    return result;
}
