#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>

#include "db/valuefamily.h"

// A column's value of the current row as the database stores it, by kind and without conversion: what key
// equality is decided on. The bytes are valid until the reader moves on (or as long as storage lives).
struct StoredValue
{
    enum class Kind {
        Null,
        Integer, // integer
        Real,    // real (a binary floating-point number)
        Decimal, // bytes: an exact number's text ("1.50", "-3e+4", "NaN"), ASCII
        Text,    // bytes: the text as stored, valid UTF-8 or not
        Blob,    // bytes
        Other,   // bytes: the database's own text form of any other type (dates, intervals, ...), UTF-8
    };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArrayView bytes;
    QByteArray storage; // owns bytes where they had to be made

    static StoredValue ofBytes(Kind kind, QByteArrayView bytes)
    {
        StoredValue value;
        value.kind = kind;
        value.bytes = bytes;
        return value;
    }
    static StoredValue ofOwnBytes(Kind kind, QByteArray bytes)
    {
        StoredValue value;
        value.kind = kind;
        value.storage = std::move(bytes);
        value.bytes = value.storage;
        return value;
    }
};

// A value as Qt's drivers give it. numericColumn: the column holds numbers, so a text is an exact number's
// text (as drivers give NUMBER and NUMERIC values at high precision). Dates and times keep milliseconds,
// the most a QDateTime holds.
StoredValue StoredValueOf(const QVariant& value, bool numericColumn = false);

// A value that a query gave as a tagged text because the driver would have converted it (see
// Capability::TagsKeyValues): a letter for the kind, then the content: "i" and the integer's digits, "r" and
// a real's text with enough digits to read back exactly ("Inf", "-Inf" too), "t" and a text's bytes in hex,
// "b" and a blob's bytes in hex. Null stays null. The value as the database holds it; throws DbError for a
// text of no such form.
StoredValue DecodeTaggedValue(const StoredValue& tagged);

// The value as its column's family is compared, whatever kind the driver gave it: a text of a Number
// column is an exact number's text, a Text column's text form a text, and any Other column's text its text
// form (never folded). Unknown and Bytes leave it as it is.
void TakeAsFamily(StoredValue& value, ValueFamily family);
