/*
 * Looks up the listed client functions in libmariadb.so.3 once, on the first call; later callers
 * share that table.
 */
#include "db/mysql/libmariadb.h"

const LibMariaDb& MariaDbClient()
{
    static const LibMariaDb library = [] {
        static constexpr const char* kLibrary = "libmariadb.so.3";
        LibMariaDb found;
        VERALLION_LIBMARIADB_FUNCTIONS(VERALLION_FIND_CLIENT_FUNCTION)
        return found;
    }();
    return library;
}
