/*
 * Keeps the executing ODBC statement under a mutex, so cancel() from another thread never races
 * set().
 */
#include "db/odbc/statementslot.h"

#ifdef VERALLION_HAVE_ODBC
#include <sql.h>
#include <sqlext.h>
#endif

void StatementSlot::set(void* statement)
{
    const std::lock_guard lock(m_mutex);
    m_statement = statement;
}

void StatementSlot::cancel()
{
    const std::lock_guard lock(m_mutex);
#ifdef VERALLION_HAVE_ODBC
    // With no statement set, nothing runs and cancel does nothing.
    if (m_statement)
        SQLCancel(m_statement);
#endif
}
