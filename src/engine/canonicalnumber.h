#pragma once

#include <string>

#include <QByteArray>

#include "db/storedvalue.h"

// The one text form of a number (an Integer, Real or Decimal value): integral values as integers, others as
// a plain decimal (no exponent) with the fewest digits that read back as the same value; -0 is 0; "NaN",
// "Infinity" and "-Infinity". Empty for a Decimal whose text is no number.
QByteArray CanonicalNumber(const StoredValue& value);
// The same appended to out; false, with nothing appended, for a value that is no number.
bool AppendCanonicalNumber(std::string& out, const StoredValue& value);
void AppendCanonicalReal(std::string& out, double value);
