#pragma once

#include <QString>
#include <QVariant>

// True when the path names something whose time of last change can be read; false for any failure,
// including an empty path. Never throws.
bool FileExists(const QString& path);

// The fallback when value is the database null, otherwise the value unchanged (an empty text is not null).
QVariant ValueOrDefault(const QVariant& value, const QVariant& fallback);
