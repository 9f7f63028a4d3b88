#include "db/datasource.h"

#include <utility>

#include <QStringList>
#include <QUrl>

namespace {

const QString kSqlitePrefix = QStringLiteral("sqlite:");
const QString kOdbcPrefix = QStringLiteral("odbc:");
const QStringList kPostgresPrefixes = {QStringLiteral("postgresql://"), QStringLiteral("postgres://")};
constexpr int kPostgresDefaultPort = 5432;

} // namespace

DataSourceTarget ParseDataSource(const QString& dataSource)
{
    DataSourceTarget target;
    target.location = dataSource;
    if (dataSource.startsWith(kSqlitePrefix, Qt::CaseInsensitive)) {
        target.engine = DbEngine::Sqlite;
        target.location = dataSource.mid(kSqlitePrefix.size());
        return target;
    }
    if (dataSource.startsWith(kOdbcPrefix, Qt::CaseInsensitive)) {
        target.odbc = true;
        target.location = dataSource.mid(kOdbcPrefix.size());
        return target;
    }
    for (const QString& prefix : kPostgresPrefixes) {
        if (!dataSource.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        target.engine = DbEngine::PostgreSql;
        const QUrl url(dataSource.trimmed(), QUrl::StrictMode);
        if (url.isValid()) {
            target.host = url.host(QUrl::FullyDecoded);
            target.port = url.port(kPostgresDefaultPort);
            target.database = url.path(QUrl::FullyDecoded).mid(1);
        }
        return target;
    }
    return target;
}

DbEngine EngineOfDbmsName(const QString& dbmsName)
{
    // The names the drivers report, at the start of what they give (some add a version).
    static const std::pair<QLatin1StringView, DbEngine> known[] = {
        {QLatin1StringView("SQLite"), DbEngine::Sqlite},
        {QLatin1StringView("PostgreSQL"), DbEngine::PostgreSql},
    };
    const QString name = dbmsName.trimmed();
    for (const auto& [prefix, engine] : known) {
        if (name.startsWith(prefix, Qt::CaseInsensitive))
            return engine;
    }
    return DbEngine::Oracle;
}
