/*
 * Builds JSON as text from Qt values. JsonValue chooses a JSON literal from a database value's
 * type, and JsonString uses Qt's escaping for any text. JsonObject, JsonArray and JsonStrings join
 * texts that are already JSON without escaping them again, so callers must pass JSON-formed
 * values.
 */
#include "cli/jsontext.h"

#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

QString JsonString(const QString& text)
{
    // Qt's own escaping, of a one-element array.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // The compact array of a"b is ["a\"b"]; slicing off the first and last characters leaves
    // "a\"b", quotes and escapes included.
    return QString::fromUtf8(array.sliced(1, array.size() - 2));
}

QString JsonValue(const QVariant& value, bool numberColumn)
{
    if (value.isNull())
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double: {
        const double real = value.toDouble();
        if (!std::isfinite(real))
            return JsonString(std::isnan(real) ? QStringLiteral("NaN")
                              : real < 0       ? QStringLiteral("-Infinity")
                                               : QStringLiteral("Infinity"));
        // FloatingPointShortest gives the fewest digits that read back as the same double, so 0.1
        // is written as 0.1 and not 0.10000000000000001.
        return QString::number(real, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QByteArray:
        return JsonObject(
            {{QStringLiteral("base64"), JsonString(QString::fromLatin1(value.toByteArray().toBase64()))}});
    default: {
        static const QRegularExpression jsonNumber(
            QStringLiteral(R"(^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?$)"));
        const QString text = value.toString();
        // Only in number columns: text such as 12345678901234567890.5 matches the pattern and is
        // written bare, while .5, +1, 01 or 1e5x fail it and are quoted as strings.
        if (numberColumn && jsonNumber.match(text).hasMatch())
            return text;
        return JsonString(text);
    }
    }
}

QString JsonObject(const JsonMembers& members)
{
    QStringList parts;
    for (const auto& [name, value] : members)
        parts << JsonString(name) + u':' + value;
    return u'{' + parts.join(u',') + u'}';
}

QString JsonArray(const QStringList& items)
{
    return u'[' + items.join(u',') + u']';
}

QString JsonStrings(const QStringList& texts)
{
    QStringList items;
    for (const QString& text : texts)
        items << JsonString(text);
    return JsonArray(items);
}

QString JsonNumber(qint64 n)
{
    return QString::number(n);
}

QString JsonBool(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}
