#pragma once

#include <utility>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// JSON written as text, member by member, so that objects keep the order they are given in and numbers keep
// every digit (a QJsonObject sorts its keys, and QJsonValue holds numbers as doubles).

// A text as a JSON string, quoted and escaped.
QString JsonString(const QString& text);
// A value read from the database: null as null, integers as their exact digits whatever their size, reals as
// numbers with the fewest digits that read back the same (NaN and infinities, which JSON lacks, as strings),
// blobs as {"base64": "..."}, booleans as true or false, anything else as its text. A value of a number column
// that comes as text (numerics of any size, which no integer or double holds exactly) is written as the
// number it spells, where it spells one in JSON's form.
QString JsonValue(const QVariant& value, bool numberColumn = false);
// An object of members whose values are JSON texts, in the order given.
using JsonMembers = QList<std::pair<QString, QString>>;
QString JsonObject(const JsonMembers& members);
// An array of JSON texts.
QString JsonArray(const QStringList& items);
// An array of strings.
QString JsonStrings(const QStringList& texts);
// A whole number, and true or false.
QString JsonNumber(qint64 n);
QString JsonBool(bool on);
