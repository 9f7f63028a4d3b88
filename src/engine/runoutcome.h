#pragma once

#include <QString>

#include "db/connectionstring.h"
#include "engine/dedupcopy.h"

class DbSession;
struct RunFacts;

// The words of a run for the people who follow it, the same in the wizard and on the command line.

// A count with the thousands separators of the user's locale (English ones where none is set).
QString GroupedNumber(qint64 n);

// A run's outcome in a sentence with thousands separators: what a completed run read, removed and kept (a
// dry run: would remove and keep, nothing written), else what the database holds (DescribeUnfinishedRun).
QString DescribeOutcome(const DedupRequest& request, const DedupResult& result);

// What the database holds after a run that did not complete, in one or two sentences: nothing made, a table
// incomplete, refused, cancelled. Empty for a completed run.
QString DescribeUnfinishedRun(const DedupRequest& request, const DedupResult& result);

// What the run is doing, in a few words: "Copying the table…", "Reading rows: 1,000 of 5,000", with
// thousands separators.
QString DescribeProgress(const DedupProgress& progress);

// After a run that did not finish and committed something: which of its tables the database holds now,
// asked on the run's connection or, where that is lost, on a new one (result.tableMade, removedTableMade,
// oldTableDropped; leftoversKnown false with the reason where the database cannot be asked).
void CheckWhatIsLeft(DbSession& session, const RunFacts& facts, const ConnectionSettings& settings,
                     DedupResult& result);
