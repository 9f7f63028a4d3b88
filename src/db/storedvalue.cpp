/*
 * Turns values into StoredValue in three ways: a Qt QVariant by its type, a tagged text from a key
 * query decoded back to its kind, and a text re-kinded by the family of its column. The
 * byte-carrying results hold their own bytes through ofOwnBytes.
 */
#include "db/storedvalue.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "db/dberror.h"

// A null variant gives the default value. Integers and reals keep their numbers, and texts in a
// numeric column become Decimal. Dates and times become ISO text of kind Other.
StoredValue StoredValueOf(const QVariant& value, bool numericColumn)
{
    using Kind = StoredValue::Kind;
    if (value.isNull())
        return {};
    StoredValue stored;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        stored.kind = Kind::Integer;
        stored.integer = value.toLongLong();
        return stored;
    case QMetaType::ULongLong:
        // An unsigned 64-bit value may exceed qint64, so 18446744073709551615 is kept as its
        // digits.
        return StoredValue::ofOwnBytes(Kind::Decimal, QByteArray::number(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        stored.kind = Kind::Real;
        stored.real = value.toDouble();
        return stored;
    case QMetaType::QByteArray:
        return StoredValue::ofOwnBytes(Kind::Blob, value.toByteArray());
    case QMetaType::QString:
        return StoredValue::ofOwnBytes(numericColumn ? Kind::Decimal : Kind::Text, value.toString().toUtf8());
    case QMetaType::QDate:
        return StoredValue::ofOwnBytes(Kind::Other, value.toDate().toString(Qt::ISODate).toUtf8());
    case QMetaType::QTime:
        return StoredValue::ofOwnBytes(Kind::Other, value.toTime().toString(Qt::ISODateWithMs).toUtf8());
    case QMetaType::QDateTime:
        return StoredValue::ofOwnBytes(Kind::Other, value.toDateTime().toString(Qt::ISODateWithMs).toUtf8());
    default:
        return StoredValue::ofOwnBytes(Kind::Other, value.toString().toUtf8());
    }
}

// Only Text or Decimal bytes are read. The first byte is the tag and the rest is the content:
// "i42" gives the integer 42, "r+1.5" the real 1.5, "t6162" the text "ab", and "b" alone an empty
// blob. Anything else throws, quoting at most the first 40 bytes.
StoredValue DecodeTaggedValue(const StoredValue& tagged)
{
    using Kind = StoredValue::Kind;
    if (tagged.kind == Kind::Null)
        return {};
    // qMin keeps an empty input from being sliced past its end.
    const QByteArrayView content = tagged.bytes.sliced(qMin<qsizetype>(1, tagged.bytes.size()));
    const char* const end = content.data() + content.size();
    StoredValue value;
    bool read = !tagged.bytes.isEmpty() && (tagged.kind == Kind::Text || tagged.kind == Kind::Decimal);
    switch (read ? tagged.bytes.front() : '\0') {
    case 'i': {
        value.kind = Kind::Integer;
        const auto [stop, error] = std::from_chars(content.data(), end, value.integer);
        // Fails for "i" alone, for "i12x" since parsing stops before the end, and for a number
        // that overflows.
        read = stop == end && error == std::errc() && !content.isEmpty();
        break;
    }
    case 'r': {
        // from_chars reads the C locale's form whatever the program's locale is; it takes no "+" sign.
        value.kind = Kind::Real;
        const QByteArrayView number = content.startsWith('+') ? content.sliced(1) : content;
        const auto [stop, error] = std::from_chars(number.data(), end, value.real);
        read = stop == end && error == std::errc() && !number.isEmpty();
        break;
    }
    case 't':
    case 'b':
        // Odd lengths and non-hex characters fail. The decoded value is then discarded by the
        // throw below.
        read = content.size() % 2 == 0 &&
               std::all_of(content.begin(), content.end(), [](char c) { return std::isxdigit(uchar(c)); });
        value = StoredValue::ofOwnBytes(tagged.bytes.front() == 't' ? Kind::Text : Kind::Blob,
                                        QByteArray::fromHex(content.toByteArray()));
        break;
    default:
        read = false;
    }
    if (!read)
        throw DbError(QStringLiteral("A value of the key query came in a form Verallion cannot read: %1.")
                          .arg(QString::fromUtf8(tagged.bytes.first(qMin<qsizetype>(40, tagged.bytes.size())))));
    return value;
}

// Only Text and Other kinds change; integers, reals, decimals and blobs stay as they are. For
// example, an Other value in a Number family becomes Decimal, and Bytes or Unknown change nothing.
void TakeAsFamily(StoredValue& value, ValueFamily family)
{
    using Kind = StoredValue::Kind;
    const bool text = value.kind == Kind::Text || value.kind == Kind::Other;
    switch (family) {
    case ValueFamily::Text:
        if (text)
            value.kind = Kind::Text;
        break;
    case ValueFamily::Other:
        if (text)
            value.kind = Kind::Other;
        break;
    case ValueFamily::Number:
        if (text)
            value.kind = Kind::Decimal;
        break;
    case ValueFamily::Bytes:
    case ValueFamily::Unknown:
        break;
    }
}
