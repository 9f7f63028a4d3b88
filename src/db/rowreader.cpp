/*
 * Default storedRow: fills values column by column from stored().
 */
#include "db/rowreader.h"

void RowReader::storedRow(std::vector<StoredValue>& values) const
{
    values.resize(size_t(fieldCount()));
    for (int i = 0; i < int(values.size()); ++i)
        values[size_t(i)] = stored(i);
}
