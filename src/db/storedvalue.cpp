#include "db/storedvalue.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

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
