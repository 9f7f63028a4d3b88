#pragma once

#include <functional>

#include <QList>

#include "engine/duplicategroups.h"
#include "engine/runfacts.h"

class DbResultSet;

// What a key search found: the names (identities or numbers) of the rows whose key repeats a row's ranked
// before it, in the order the rows came, how many rows were read, and where asked, the groups.
struct KeysFound
{
    QList<qint64> duplicates;
    qint64 rowsRead = 0;
    qint64 groupsWithRepeats = 0;
    QList<DuplicateGroups::Group> samples; // the first groups, with at most kSampleRepeats repeats each
};

// The name of a row as a key query gives it: an integer, an exact number's text, or a PostgreSQL ctid
// "(block,offset)", kept as one number that rises with both. row (from 0) is for the failure's words. Throws
// DbError for anything else.
qint64 RowNumberOf(const StoredValue& value, qint64 row);

// Reads the open key query of a run row by row (each row's name, then its key values) and files every key as
// it comes, on a second core, so that a key equal to one filed before makes its row a duplicate. Values are
// taken as their column's family is compared, tagged values decoded. The rows must come in their rank: the
// kept row of each group first. line follows the step the reading is at, for a failure's report (the
// numbers are what error reports show). progress is called every few hundred rows with the rows read and
// the duplicates found so far; what it throws ends the search.
class KeySearch
{
public:
    KeySearch(const RunFacts& facts, const DedupRequest& request);

    KeysFound read(DbResultSet& rows, int& line, const std::function<void(qint64 read, qint64 found)>& progress);

private:
    const RunFacts& m_facts;
    const DedupRequest& m_request;
};
