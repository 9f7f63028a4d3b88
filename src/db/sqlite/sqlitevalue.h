#pragma once

#include <sqlite3.h>

#include "db/storedvalue.h"

// An SQLite value as stored, without conversion (a statement's column or a function's argument); its bytes
// stay SQLite's, valid until the statement moves on or the function returns.
inline void ReadSqliteValue(sqlite3_value* value, StoredValue& to)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        to.kind = StoredValue::Kind::Integer;
        to.integer = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        to.kind = StoredValue::Kind::Real;
        to.real = sqlite3_value_double(value);
        break;
    case SQLITE_TEXT:
        to.kind = StoredValue::Kind::Text;
        to.bytes = QByteArrayView(reinterpret_cast<const char*>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
        break;
    case SQLITE_BLOB:
        to.kind = StoredValue::Kind::Blob;
        to.bytes = QByteArrayView(static_cast<const char*>(sqlite3_value_blob(value)), sqlite3_value_bytes(value));
        break;
    default:
        to.kind = StoredValue::Kind::Null;
        break;
    }
}
