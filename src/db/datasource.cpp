/*
 * Turns a Data Source value into the engine and place it names, and lists the forms such a value
 * may take. ParseDataSource checks the ODBC prefix first, then each engine's prefixes in the order
 * Engines() gives them; the first prefix that matches decides. A value that matches none keeps the
 * default engine, with the whole value as its location. DataSourceForms walks the same engines to
 * describe their forms.
 */
#include "db/datasource.h"

#include <QUrl>
#include <QUrlQuery>

#include "db/engine.h"
#include "db/odbc/odbcroute.h"

DataSourceTarget ParseDataSource(const QString& dataSource)
{
    DataSourceTarget target;
    target.location = dataSource;
    // The ODBC prefix is tested before any engine's, so an ODBC string is never read as an
    // engine's own form; case is ignored and the prefix is cut off.
    if (dataSource.startsWith(kOdbcPrefix, Qt::CaseInsensitive)) {
        target.odbc = true;
        target.location = dataSource.mid(kOdbcPrefix.size());
        return target;
    }
    for (const EngineDriver* engine : Engines()) {
        const DataSourceForm form = engine->dataSourceForm();
        for (const QString& prefix : form.prefixes) {
            if (!dataSource.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            target.engine = engine->engine();
            if (!form.url) {
                // A file form keeps what follows the prefix as the path: "sqlite:/tmp/a.db" gives
                // "/tmp/a.db".
                target.location = dataSource.mid(prefix.size());
                return target;
            }
            const QUrl url(dataSource.trimmed(), QUrl::StrictMode);
            // A URL that fails strict parsing still selects the engine, but host, user, database
            // and parameters stay empty and port stays 0.
            if (url.isValid()) {
                target.host = url.host(QUrl::FullyDecoded);
                target.user = url.userName(QUrl::FullyDecoded);
                // The engine's default port fills in when the URL names none, and the path's
                // leading slash is dropped: "/sales" gives database "sales".
                target.port = url.port(form.defaultPort);
                target.database = url.path(QUrl::FullyDecoded).mid(1);
                // A query name given twice keeps its last value, because insert replaces.
                for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
                    target.parameters.insert(name, value);
            }
            return target;
        }
    }
    return target; // the engine that takes any other Data Source
}

QStringList DataSourceForms()
{
    QStringList forms;
    QString otherwise;
    for (const EngineDriver* engine : Engines()) {
        const DataSourceForm form = engine->dataSourceForm();
        // An engine without prefixes takes every other value; only the last such engine's name is
        // kept, and it is listed after the ODBC line.
        if (form.prefixes.isEmpty()) {
            otherwise = engine->dbmsName();
            continue;
        }
        const QString place =
            form.url ? QStringLiteral("[user@]host[:port]/database") : QStringLiteral("/path/to/file.db");
        forms << QStringLiteral("%1: %2").arg(engine->dbmsName(), form.prefixes.first() + place);
    }
    forms << QStringLiteral("ODBC: %1DSN=name, or %1DRIVER={driver};...").arg(kOdbcPrefix);
    if (!otherwise.isEmpty())
        forms << QStringLiteral("%1: anything else, such as a TNS alias (ZEMA) or host:1521/service").arg(otherwise);
    return forms;
}
