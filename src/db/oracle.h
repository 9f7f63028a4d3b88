#pragma once

#include <QString>

#include "connectionstring.h"

// True when a connection opens with these settings; every failure gives false, nothing is shown.
bool TestConnection(const ConnectionSettings& settings);

// Drops a sequence on a connection of its own. A failure to connect is thrown (DbError); the failure of
// the drop itself, such as a sequence that does not exist, is ignored.
void DropSequence(const ConnectionSettings& settings, const QString& sequenceName);
