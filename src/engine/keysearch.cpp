#include "engine/keysearch.h"

#include <limits>
#include <vector>

#include "db/dbresultset.h"
#include "engine/parallelsearch.h"

qint64 RowNumberOf(const StoredValue& value, qint64 row)
{
    bool isNumber = value.kind == StoredValue::Kind::Integer;
    qint64 number = value.integer;
    if (value.kind == StoredValue::Kind::Decimal) {
        number = value.bytes.toByteArray().toLongLong(&isNumber);
    } else if (!isNumber && value.bytes.size() >= 5 && value.bytes.front() == '(' && value.bytes.back() == ')') {
        // Read without making a copy: a million of them come in a run.
        qint64 parts[2] = {0, 0};
        int part = 0;
        isNumber = true;
        for (const char c : value.bytes.sliced(1, value.bytes.size() - 2)) {
            if (c == ',' && part == 0)
                part = 1;
            else if (c >= '0' && c <= '9' && parts[part] < (qint64(1) << 40))
                parts[part] = parts[part] * 10 + (c - '0');
            else
                isNumber = false;
        }
        isNumber = isNumber && part == 1 && parts[1] <= 0xFFFF;
        number = (parts[0] << 16) | parts[1];
    }
    if (!isNumber)
        throw DbError(QStringLiteral("The number of row %1 could not be read.").arg(row + 1));
    return number;
}

KeySearch::KeySearch(const RunFacts& facts, const DedupRequest& request) : m_facts(facts), m_request(request) {}

KeysFound KeySearch::read(DbResultSet& rows, int& line, const std::function<void(qint64, qint64)>& progress)
{
    const DedupOptions& options = m_request.options;
    // Room for the keys the estimate promises, within reason: the search grows where it must.
    ParallelDuplicateSearch search(std::min(m_facts.expectedRows, qint64(1) << 26), options.rule, options.dryRun,
                                   options.keep == KeepRow::None);
    // The names rise in the table's order and fall in its reverse; ranked by a column, they may go either way.
    const int direction = options.ranksInTableOrder()                                  ? 1
                          : options.keep == KeepRow::Last && options.orderBy.isEmpty() ? -1
                                                                                       : 0;
    line = 128;
    const int fields = rows.Fields().count();
    const bool tagged = m_facts.dialect->supports(Capability::TagsKeyValues);
    // Each key column's values are taken as its family is compared, whatever kind the driver gives.
    std::vector<ValueFamily> families;
    for (const QString& column : m_request.columns)
        families.push_back(m_facts.types.value(column).family);
    qint64 previous = std::numeric_limits<qint64>::min();
    qint64 read = 0;
    std::vector<StoredValue> values;
    for (; !rows.Eof(); ++read) {
        line = 124;
        if ((read & 1023) == 0 && progress)
            progress(read, search.found());
        line = 132;
        rows.StoredRow(values);
        if (tagged) {
            for (StoredValue& value : values)
                value = DecodeTaggedValue(value);
        }
        const qint64 number = RowNumberOf(values[0], read);
        if ((direction > 0 && number <= previous) || (direction < 0 && read > 0 && number >= previous))
            throw DbError(QStringLiteral("The rows of %1 did not come in the table's order.").arg(m_request.table));
        previous = number;
        for (size_t i = 1; i < values.size() && i <= families.size(); ++i)
            TakeAsFamily(values[i], families[i - 1]);
        // The keys are filed and searched as they are read: what the search meets is its failure.
        line = 146;
        search.add(number, values.data() + 1, fields - 1);
        line = 142;
        rows.MoveNext();
    }
    line = 146;
    KeysFound found{search.finish(), read, 0, {}};
    if (options.dryRun) {
        found.groupsWithRepeats = search.groups().groupsWithRepeats();
        found.samples = search.groups().first(options.sampleGroups, kSampleRepeats);
    }
    return found;
}
