#include "engine/rowkeys.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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
        for (size_t slot = hash % kSlots;; slot = (slot + 1) % kSlots) {
            const quint32 filed = m_slots[slot];
            if (filed == 0) {
                if (m_parts.size() >= size_t(kMostCodes))
                    return -1;
                m_parts.push_back({m_bytes.size(), part.size()});
                m_bytes.append(part);
                m_slots[slot] = quint32(m_parts.size());
                return int(m_parts.size() - 1);
            }
            const auto [start, length] = m_parts[filed - 1];
            if (std::string_view(m_bytes).substr(start, length) == part)
                return int(filed - 1);
        }
    }

private:
    static constexpr size_t kSlots = 2 * kMostCodes; // never full: a probe always ends
    std::vector<quint32> m_slots;                    // 1 + the code; 0 for an empty slot
    std::vector<std::pair<size_t, size_t>> m_parts;  // by code: where in m_bytes, and how long
    std::string m_bytes;
};

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase)
{
    if (text.size() != lowerCase.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != lowerCase[i])
            return false;
    }
    return true;
}

// The canonical form of a number's text: [sign] digits [. digits] [e [sign] digits], or NaN and the
// infinities in any letter case. False, with nothing written, when the text is no number.
bool appendCanonicalDecimal(std::string& out, std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (equalsIgnoringCase(text, "nan")) {
        out += "NaN";
        return true;
    }
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    if (equalsIgnoringCase(text, "inf") || equalsIgnoringCase(text, "infinity")) {
        out += negative ? "-Infinity" : "Infinity";
        return true;
    }
    std::string digits;
    qint64 exponent = 0;
    size_t i = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        digits += text[i];
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i, --exponent)
            digits += text[i];
    }
    if (digits.empty())
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negativeExponent = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        qint64 value = 0;
        const size_t first = i;
        for (; i < text.size() && isDigit(text[i]) && value < 100000000; ++i)
            value = value * 10 + (text[i] - '0');
        if (i == first)
            return false;
        exponent += negativeExponent ? -value : value;
    }
    if (i != text.size())
        return false;

    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) { // every zero, -0 among them
        out += '0';
        return true;
    }
    const size_t last = digits.find_last_not_of('0');
    exponent += qint64(digits.size() - 1 - last);
    digits = digits.substr(first, last + 1 - first);
    if (negative)
        out += '-';
    // A value too far from 1 for a plain decimal keeps the exponent: still one form per value.
    if (exponent > 4096 || exponent < -4096) {
        out += digits;
        out += 'e';
        out += std::to_string(exponent);
    } else if (exponent >= 0) {
        out += digits;
        out.append(size_t(exponent), '0');
    } else if (const qint64 point = qint64(digits.size()) + exponent; point > 0) {
        out.append(digits, 0, size_t(point));
        out += '.';
        out.append(digits, size_t(point));
    } else {
        out += "0.";
        out.append(size_t(-point), '0');
        out += digits;
    }
    return true;
}

template <typename T> void appendNumber(std::string& out, T value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendCanonicalReal(std::string& out, double value)
{
    if (std::isnan(value)) {
        out += "NaN";
    } else if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
    } else if (value == 0) { // -0 too
        out += '0';
    } else if (std::trunc(value) == value) {
        // Integral: every digit of the exact value, as an integer of the same value would give.
        if (std::fabs(value) < 9.2e18) {
            appendNumber(out, qint64(value));
        } else {
            char buffer[400];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
            out.append(buffer, result.ptr);
        }
    } else {
        // The shortest digits that read back as the same value, written without an exponent.
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        const std::string_view shortest(buffer, size_t(result.ptr - buffer));
        if (shortest.find('e') == std::string_view::npos)
            out += shortest;
        else
            appendCanonicalDecimal(out, shortest);
    }
}

// Appends the number's canonical text; false when a Decimal's text is no number.
bool appendCanonicalNumber(std::string& out, const StoredValue& value)
{
    switch (value.kind) {
    case StoredValue::Kind::Integer:
        appendNumber(out, value.integer);
        return true;
    case StoredValue::Kind::Real:
        appendCanonicalReal(out, value.real);
        return true;
    case StoredValue::Kind::Decimal:
        return appendCanonicalDecimal(out, std::string_view(value.bytes.data(), size_t(value.bytes.size())));
    default:
        return false;
    }
}

} // namespace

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

QByteArray CanonicalNumber(const StoredValue& value)
{
    std::string text;
    if (!appendCanonicalNumber(text, value))
        return {};
    return QByteArray(text.data(), qsizetype(text.size()));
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

void RowKeys::shareParts()
{
    if (!m_dictionaries)
        m_dictionaries = std::make_unique<std::vector<PartDictionary>>();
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
    if (!m_dictionaries || length <= kCodeLength)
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
        if (appendCanonicalNumber(m_current, value))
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
        appendCanonicalReal(m_current, value);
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
