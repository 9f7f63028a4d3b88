/*
 * Names once the MariaDB client functions the program calls, as a list that each user expands with
 * a macro of its own. Expanded with VERALLION_CLIENT_FUNCTION it makes LibMariaDb's members;
 * expanded with VERALLION_FIND_CLIENT_FUNCTION in MariaDbClient it looks each one up, so one added
 * line both declares and finds a function.
 */
#pragma once

#include <mysql.h>

#include "db/clientlibrary.h"

#define VERALLION_LIBMARIADB_FUNCTIONS(F)                                                                              \
    F(mysql_close)                                                                                                     \
    F(mysql_errno)                                                                                                     \
    F(mysql_error)                                                                                                     \
    F(mysql_fetch_fields)                                                                                              \
    F(mysql_fetch_lengths)                                                                                             \
    F(mysql_fetch_row)                                                                                                 \
    F(mysql_field_count)                                                                                               \
    F(mysql_free_result)                                                                                               \
    F(mysql_get_server_info)                                                                                           \
    F(mysql_init)                                                                                                      \
    F(mysql_num_fields)                                                                                                \
    F(mysql_options)                                                                                                   \
    F(mysql_real_connect)                                                                                              \
    F(mysql_real_query)                                                                                                \
    F(mysql_thread_id)                                                                                                 \
    F(mysql_use_result)

// MariaDB's client library's functions that the program calls (see clientlibrary.h).
struct LibMariaDb
{
    // One member for each listed function, in the list's order.
    VERALLION_LIBMARIADB_FUNCTIONS(VERALLION_CLIENT_FUNCTION)
};
// The table shared by every caller, filled on the first call.
const LibMariaDb& MariaDbClient();
