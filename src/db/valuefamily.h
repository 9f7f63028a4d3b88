#pragma once

#include <QString>

// What the key equality rule takes a column's values for, decided by the database from the column's type
// (a domain's by the type it is based on): texts, folded and trimmed by the options; numbers, equal by
// value; bytes; or anything else, compared by the database's text form and never folded. Unknown where
// the engine does not say: the values count as the driver gives them.
enum class ValueFamily { Unknown, Text, Number, Bytes, Other };

// The family as a dialect's column query names it: "text", "number", "bytes" or "other"; Unknown for
// anything else.
ValueFamily ValueFamilyNamed(const QString& name);
