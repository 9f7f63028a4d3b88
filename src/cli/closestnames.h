#pragma once

#include <QString>
#include <QStringList>

// The names among candidates that a mistyped name most likely meant, best first, at most three: the same
// name in other letter case, then those a few letters away (insertions, deletions, changes; letter case
// counts half), then those that begin with the name or hold it. Empty where none is near.
QStringList ClosestNames(const QString& name, const QStringList& candidates);

// " Did you mean A?" / " Did you mean A, B or C?" for the closest names; empty where there are none.
QString DidYouMean(const QString& name, const QStringList& candidates);
