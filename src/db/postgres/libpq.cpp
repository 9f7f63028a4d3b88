/*
 * Pq fills the libpq function table from libpq.so.5 on the first call, then returns it.
 */
#include "db/postgres/libpq.h"

const LibPq& Pq()
{
    static const LibPq library = [] {
        static constexpr const char* kLibrary = "libpq.so.5";
        LibPq found;
        VERALLION_LIBPQ_FUNCTIONS(VERALLION_FIND_CLIENT_FUNCTION)
        return found;
    }();
    return library;
}
