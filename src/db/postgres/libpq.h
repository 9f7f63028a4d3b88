/*
 * Lists the libpq functions the program calls once, as a macro taking another macro F, and builds
 * the LibPq table from that list through VERALLION_CLIENT_FUNCTION from clientlibrary.h. libpq.cpp
 * runs the same list through VERALLION_FIND_CLIENT_FUNCTION to fill the table from the loaded
 * library, so both sides stay in step with one list.
 */
#pragma once

#include <libpq-fe.h>

#include "db/clientlibrary.h"

// F is applied to each name in turn. Adding a libpq-fe.h function here is enough for it to be both
// declared in LibPq and looked up by Pq().
#define VERALLION_LIBPQ_FUNCTIONS(F)                                                                                   \
    F(PQbackendPID)                                                                                                    \
    F(PQcancel)                                                                                                        \
    F(PQclear)                                                                                                         \
    F(PQerrorMessage)                                                                                                  \
    F(PQexec)                                                                                                          \
    F(PQfreeCancel)                                                                                                    \
    F(PQftype)                                                                                                         \
    F(PQgetCancel)                                                                                                     \
    F(PQgetResult)                                                                                                     \
    F(PQgetisnull)                                                                                                     \
    F(PQgetlength)                                                                                                     \
    F(PQgetvalue)                                                                                                      \
    F(PQnfields)                                                                                                       \
    F(PQputCopyData)                                                                                                   \
    F(PQputCopyEnd)                                                                                                    \
    F(PQresultErrorMessage)                                                                                            \
    F(PQresultStatus)                                                                                                  \
    F(PQsendQuery)                                                                                                     \
    F(PQsetNoticeProcessor)                                                                                            \
    F(PQsetSingleRowMode)

// libpq's functions that the program calls (see clientlibrary.h).
struct LibPq
{
    // The members come from expanding each listed name with VERALLION_CLIENT_FUNCTION.
    VERALLION_LIBPQ_FUNCTIONS(VERALLION_CLIENT_FUNCTION)
};
// Every caller gets the same object, held in a function-local static for the rest of the program.
const LibPq& Pq();
