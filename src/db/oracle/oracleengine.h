#pragma once

#include "db/engine.h"

// Oracle, the engine for any Data Source the others do not take (a TNS alias, host:port/service): through
// Qt's OCI driver where Qt has one, else through the first installed ODBC driver whose name says Oracle
// (oracledriver.h). Nothing beyond what Qt's driver offers.
class OracleEngine final : public EngineDriver
{
public:
    DbEngine engine() const override { return DbEngine::Oracle; }
    const SqlDialect& dialect() const override;
    DataSourceForm dataSourceForm() const override { return {}; }
    QString dbmsName() const override { return QStringLiteral("Oracle"); }
    QSqlDatabase addConnection(const QString& name, const DataSourceTarget& target,
                               const ConnectionSetup& setup) const override;
};
