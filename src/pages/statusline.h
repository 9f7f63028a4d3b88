#pragma once

#include <QString>
#include <QStringList>

#include "engine/dedupcopy.h"

class QLabel;

// The line below the new name is short, beside two buttons: these are its words, brief enough for one line
// at the page's fixed size. The full sentences (runoutcome) stay the tip and the messages.

// The options in force, or empty for none.
QString BriefOptions(const DedupOptions& options, const QStringList& tableColumns);
// What a run or preview gave, or what the database holds after one that did not finish.
QString BriefOutcome(const DedupRequest& request, const DedupResult& result);
// What the run is doing, and for how many seconds where that is one or more.
QString BriefProgress(const DedupProgress& progress, qint64 seconds);

// Shows brief on the line whole: in the line's own type, in a smaller one where that is too wide, cut in the
// middle only where even that is; full (or brief) is the tip.
void ShowOnStatusLine(QLabel* label, const QString& brief, const QString& full = {});
