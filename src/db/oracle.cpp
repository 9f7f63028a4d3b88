/*
 * Opens sessions of their own to test settings or to drop a sequence.
 */
#include "oracle.h"

#include "dbsession.h"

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
        const QString statement = session.dialect().dropSequence(sequenceName);
        // An empty statement means the dialect has no sequences, so nothing is sent.
        if (!statement.isEmpty())
            session.Execute(statement);
    } catch (const DbError&) {
        // No such sequence yet: nothing to drop.
    }
    session.Close();
}
