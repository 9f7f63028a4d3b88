/*
 * Each routine opens a DbSession of its own from the settings, does one job and lets the session
 * go out of scope. Failures not caught here come out as DbError.
 */
#include "db/dbroutines.h"

#include "db/dbresultset.h"

bool TestConnection(const ConnectionSettings& settings)
{
    DbSession session;
    try {
        session.Open(BuildConnectionString(settings));
        return true;
    } catch (const DbError&) {
        return false;
    }
}

void DropSequence(const ConnectionSettings& settings, const QString& sequenceName)
{
    DbSession session;
    session.setCursorLocation(adUseClient);
    session.Open(BuildConnectionString(settings));
    try {
        // Only the drop is inside the try: a failure to connect above is thrown to the caller.
        if (session.dialect().supports(Capability::Sequences))
            session.Execute(session.dialect().dropSequence(sequenceName));
    } catch (const DbError&) {
        // No such sequence yet: nothing to drop.
    }
    session.Close();
}

bool TableExists(const ConnectionSettings& settings, const QString& name)
{
    DbSession session;
    session.Open(BuildConnectionString(settings));
    DbResultSet found = session.Execute(session.dialect().tableNamed(name));
    // The first column of the first row is read as a number; no row, or a value of 0, gives false.
    return !found.Eof() && found.Fields(0).Value().toLongLong() > 0;
}

QStringList ColumnNames(const ConnectionSettings& settings, const QString& table)
{
    DbSession session;
    session.Open(BuildConnectionString(settings));
    QStringList names;
    // Names come in the order the engine's column query returns them.
    for (DbResultSet columns = session.Execute(session.dialect().columnList(table)); !columns.Eof(); columns.MoveNext())
        names << columns.Fields(0).Value().toString();
    return names;
}
