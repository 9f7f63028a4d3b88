#include "db/rowreader.h"

std::shared_ptr<RowReader> OpenRowReader(const QSqlDatabase& db, const QString& query, bool readOnce)
{
    if (auto reader = OpenSqliteRowReader(db, query))
        return reader;
    if (readOnce) {
        if (auto reader = OpenPostgresRowReader(db, query))
            return reader;
    }
    return OpenQtRowReader(db, query);
}
