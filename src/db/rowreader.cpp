#include "db/rowreader.h"

#include <QSqlDatabase>
#include <QSqlDriver>

void RowReader::storedRow(std::vector<StoredValue>& values) const
{
    values.resize(size_t(fieldCount()));
    for (int i = 0; i < int(values.size()); ++i)
        values[size_t(i)] = stored(i);
}

std::shared_ptr<RowReader> OpenRowReader(const QSqlDatabase& db, const QString& query, bool readOnce,
                                         StatementSlot* odbcSlot)
{
    if (auto reader = OpenSqliteRowReader(db, query))
        return reader;
    if (readOnce) {
        if (auto reader = OpenPostgresRowReader(db, query))
            return reader;
    }
    return OpenQtRowReader(db, query, odbcSlot);
}

void* NativeHandle(const QSqlDatabase& db, std::initializer_list<const char*> typeNames)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid())
        return nullptr;
    for (const char* typeName : typeNames) {
        if (qstrcmp(handle.typeName(), typeName) == 0)
            return *static_cast<void* const*>(handle.constData());
    }
    return nullptr;
}
