/*
 * Looks up, on a connection of its own, what a run needs before it starts. Lookup connects, then
 * either lists the tables, or reads the chosen table's columns in findTable and then lists them or
 * checks the keys against them in checkColumns. findTable must run before listColumns and
 * checkColumns, because both use the columns, types and number columns it gathers. Results go into
 * the shared Report, and checkColumns writes the keys of a whole-row run back into the request.
 */
#include "cli/clilookup.h"

#include "cli/clirun.h"
#include "cli/closestnames.h"
#include "db/connectionstring.h"
#include "db/dbresultset.h"
#include "db/sqldialect.h"
#include "db/valuefamily.h"

namespace {

// Gives the first field of every row of the query, as text, in the order the rows come; it is used
// for lists of table names.
QStringList firstColumn(DbSession& session, const QString& query)
{
    QStringList values;
    DbResultSet rows;
    rows.setCounted(false);
    rows.Open(query, session);
    for (; !rows.Eof(); rows.MoveNext())
        values << rows.Fields(0).Value().toString();
    rows.Close();
    return values;
}

} // namespace

// For example, schema "sales" and name "orders" give "sales.orders". No quotes are added, so a
// name holding a dot is shown as it is.
QString AsGiven(const TableName& table)
{
    return table.schema.isEmpty() ? table.name : table.schema + u'.' + table.name;
}

// Only a DbError is turned into words, together with the SID; a connection that opens returns
// empty.
QString Lookup::connect()
{
    try {
        m_session.Open(BuildConnectionString(m_arguments.request.settings));
        return {};
    } catch (const DbError& error) {
        return QStringLiteral("Could not connect to %1: %2").arg(m_arguments.request.settings.sid, error.description());
    }
}

int Lookup::listTables()
{
    const SqlDialect& sql = m_session.dialect();
    QStringList lines;
    QStringList tables;
    // Each table gets an estimate query of its own, one after another. The estimate goes only into
    // the JSON object; the plain lines hold just the names.
    for (const QString& name : firstColumn(m_session, sql.tableList())) {
        lines << name;
        DbResultSet estimate;
        estimate.setCounted(false);
        estimate.Open(sql.estimatedRows(m_session.table(name), {}), m_session);
        const qint64 rows = estimate.Eof() ? 0 : estimate.Fields(0).Value().toLongLong();
        estimate.Close();
        tables << JsonObject({{QStringLiteral("name"), JsonString(name)},
                              {QStringLiteral("estimatedRows"), JsonNumber(std::max<qint64>(rows, 0))}});
    }
    m_report.add(QStringLiteral("tables"), JsonArray(tables));
    // No tables give empty text rather than a lone line end.
    return m_report.done(lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n');
}

std::optional<Refusal> Lookup::findTable()
{
    const SqlDialect& sql = m_session.dialect();
    const TableName& given = m_arguments.source;
    // A bare name is passed through the session's table() before the column query; a name with a
    // schema is used as given.
    m_table = given.schema.isEmpty() ? m_session.table(given.name) : given;
    DbResultSet columns;
    columns.setCounted(false);
    try {
        columns.Open(sql.tableColumns(m_table), m_session);
    } catch (const DbError& error) {
        return Refusal{kCliRefused, error.description()};
    }
    for (; !columns.Eof(); columns.MoveNext()) {
        // A third field equal to 1 marks a hidden column, which is left out of both the columns
        // and the types, so the two lists stay aligned.
        const bool hidden = columns.Fields(2).Value().toInt() == 1;
        if (hidden)
            continue;
        m_columns << columns.Fields(0).Value().toString();
        m_types << columns.Fields(1).Value().toString();
        // Where the engine names the family: a number that comes as text (a numeric) is still a number.
        if (columns.Fields().count() > 3 &&
            ValueFamilyNamed(columns.Fields(3).Value().toString()) == ValueFamily::Number)
            m_numberColumns.insert(m_columns.last());
    }
    columns.Close();
    // A table with at least one visible column counts as found.
    if (!m_columns.isEmpty())
        return {};
    // The list holds the tables of the user's own schema only: no use for a name of another.
    const QString closest =
        given.schema.isEmpty() ? DidYouMean(given.name, firstColumn(m_session, sql.tableList())) : QString();
    return Refusal{kCliRefused,
                   QStringLiteral("The table %1 was not found in this database.%2").arg(AsGiven(given), closest)};
}

int Lookup::listColumns()
{
    QStringList lines;
    QStringList columns;
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        lines << m_columns[i] + u'\t' + m_types[i];
        columns << JsonObject(
            {{QStringLiteral("name"), JsonString(m_columns[i])}, {QStringLiteral("type"), JsonString(m_types[i])}});
    }
    m_report.add(QStringLiteral("table"), JsonString(AsGiven(m_arguments.source)));
    m_report.add(QStringLiteral("columns"), JsonArray(columns));
    return m_report.done(lines.join(u'\n') + u'\n');
}

// Whole-row mode turns every visible column into a key, so the run always gets explicit columns.
std::optional<Refusal> Lookup::checkColumns()
{
    DedupRequest& request = m_arguments.request;
    if (m_arguments.wholeRows)
        request.columns = m_columns;
    const SqlDialect& sql = m_session.dialect();
    const auto check = [&](const QString& column, const QString& use) -> std::optional<Refusal> {
        for (const QString& name : std::as_const(m_columns)) {
            // The dialect's sameColumnName decides the match, so the comparison follows the
            // engine's own rules for names.
            if (sql.sameColumnName(name, column))
                return {};
        }
        return Refusal{kCliRefused, QStringLiteral("The table %1 has no column named %2%3.%4")
                                        .arg(request.table, column, use, DidYouMean(column, m_columns))};
    };
    // The first unknown key stops the check; --order-by is checked only after every key has
    // passed.
    for (const QString& column : std::as_const(request.columns)) {
        if (auto refused = check(column, QString()))
            return refused;
    }
    if (!request.options.orderBy.isEmpty())
        return check(request.options.orderBy, QStringLiteral(" (--order-by)"));
    return {};
}
