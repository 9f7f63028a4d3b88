/*
 * Turns a number's stored form into one text per value, so that equal numbers give equal bytes
 * whatever kind they came as. Integers are printed as they are. Reals go through
 * AppendCanonicalReal, which writes integral values digit by digit and others as the shortest
 * digits that read back exactly. Exact-number texts are parsed into digits and a decimal exponent,
 * stripped of outer zeros and laid out as a plain decimal. AppendCanonicalNumber picks the path by
 * the value's kind, and CanonicalNumber wraps its text in a QByteArray.
 */
#include "engine/canonicalnumber.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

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
    // Only spaces are trimmed: a tab or any other character left at either end makes the text no
    // number.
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
    // digits gathers every digit with the point dropped, and exponent counts the digits after the
    // point negatively, so "1.50" gives "150" and -2.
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
        // The cap means at most nine exponent digits are read, so value cannot overflow; a longer
        // exponent leaves digits unread, and the end check refuses the text.
        for (; i < text.size() && isDigit(text[i]) && value < 100000000; ++i)
            value = value * 10 + (text[i] - '0');
        if (i == first)
            return false;
        exponent += negativeExponent ? -value : value;
    }
    if (i != text.size())
        return false;

    // The sign is written only after this, so an all-zero text, negative or not, gives "0".
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) { // every zero, -0 among them
        out += '0';
        return true;
    }
    const size_t last = digits.find_last_not_of('0');
    // Trailing zeros move into the exponent: "150" with -2 becomes "15" with -1.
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
        // The point falls inside the digits: "15" with -1 gives point 1 and "1.5".
        out.append(digits, 0, size_t(point));
        out += '.';
        out.append(digits, size_t(point));
    } else {
        // The point lies before the digits: "5" with -2 gives point -1 and "0.05".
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

} // namespace

void AppendCanonicalReal(std::string& out, double value)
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
            // Below 9.2e18 the value fits a qint64 (whose largest is about 9.22e18), so the cast
            // keeps every digit.
            appendNumber(out, qint64(value));
        } else {
            // The largest finite double has 309 integral digits, which this buffer holds.
            char buffer[400];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
            out.append(buffer, result.ptr);
        }
    } else {
        // The shortest digits that read back as the same value, written without an exponent.
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        const std::string_view shortest(buffer, size_t(result.ptr - buffer));
        // to_chars may choose the scientific form, as "1e-07"; the decimal parser then writes it
        // plainly, "0.0000001".
        if (shortest.find('e') == std::string_view::npos)
            out += shortest;
        else
            appendCanonicalDecimal(out, shortest);
    }
}

bool AppendCanonicalNumber(std::string& out, const StoredValue& value)
{
    switch (value.kind) {
    case StoredValue::Kind::Integer:
        appendNumber(out, value.integer);
        return true;
    case StoredValue::Kind::Real:
        AppendCanonicalReal(out, value.real);
        return true;
    case StoredValue::Kind::Decimal:
        // A Decimal's bytes are its text; a text that is no number returns false with nothing
        // appended.
        return appendCanonicalDecimal(out, std::string_view(value.bytes.data(), size_t(value.bytes.size())));
    default:
        return false;
    }
}

QByteArray CanonicalNumber(const StoredValue& value)
{
    std::string text;
    // A value of no numeric kind, or a Decimal that is no number, gives an empty array.
    if (!AppendCanonicalNumber(text, value))
        return {};
    return QByteArray(text.data(), qsizetype(text.size()));
}
