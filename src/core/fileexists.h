#pragma once

#include <QString>

// True when the path names something whose time of last change can be read; false for any failure,
// including an empty path. Never throws.
bool FileExists(const QString& path);
