/*
 * Holds one instance of each engine driver, made on first use and kept for the program's run,
 * listed in the order a Data Source is offered to them. Lookup by engine walks that list, and
 * NativeHandle reaches past Qt to the client library's own connection.
 */
#include "db/engine.h"

#include <QSqlDriver>

#include "db/mysql/mysqlengine.h"
#include "db/oracle/oracleengine.h"
#include "db/postgres/postgresengine.h"
#include "db/rowreader.h"
#include "db/sqlite/sqliteengine.h"

const QList<const EngineDriver*>& Engines()
{
    static const SqliteEngine sqlite;
    static const PostgresEngine postgres;
    static const MySqlEngine mysql;
    static const OracleEngine oracle;
    static const QList<const EngineDriver*> engines{&sqlite, &postgres, &mysql, &oracle};
    return engines;
}

const EngineDriver& EngineFor(DbEngine engine)
{
    for (const EngineDriver* known : Engines()) {
        if (known->engine() == engine)
            return *known;
    }
    // An engine not in the list gets the last one listed, the Oracle driver.
    return *Engines().constLast();
}

std::shared_ptr<RowReader> EngineDriver::openReader(const QSqlDatabase&, const QString&, bool) const
{
    return nullptr;
}

bool EngineDriver::defineExclusionFunction(const QSqlDatabase&, const QString&, std::vector<qint64>) const
{
    return false;
}

void* NativeHandle(const QSqlDatabase& db, std::initializer_list<const char*> typeNames)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid())
        return nullptr;
    for (const char* typeName : typeNames) {
        // The handle variant holds the client's pointer itself, so once the type name matches, its
        // data is read back as a pointer.
        if (qstrcmp(handle.typeName(), typeName) == 0)
            return *static_cast<void* const*>(handle.constData());
    }
    return nullptr;
}
