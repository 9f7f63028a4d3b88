/*
 * Reports whether a path exists and has a readable last-modified time.
 */
#include "core/fileexists.h"

#include <QDateTime>
#include <QFileInfo>

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.lastModified().isValid();
}
