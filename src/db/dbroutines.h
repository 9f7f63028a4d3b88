#pragma once

#include <QString>
#include <QStringList>

#include "db/connectionstring.h"

// The database routines that open a connection of their own for one small job.

// True when a connection opens with these settings; every failure gives false, nothing is shown.
bool TestConnection(const ConnectionSettings& settings);

// Drops a sequence on a connection of its own; nothing is sent where the engine has no sequences. A failure
// to connect is thrown (DbError); the failure of the drop itself, such as a sequence that does not exist,
// is ignored.
void DropSequence(const ConnectionSettings& settings, const QString& sequenceName);

// Whether the database holds a table of this name now (whatever a list read earlier says), by the engine's
// own rule for names. Throws DbError when it cannot tell.
bool TableExists(const ConnectionSettings& settings, const QString& name);
// The column names of a table, in its column order. Throws DbError.
QStringList ColumnNames(const ConnectionSettings& settings, const QString& table);
