#pragma once

// The program does not link the client libraries of PostgreSQL and MariaDB, so that a run on another engine
// neither loads them nor what they load (OpenSSL, GnuTLS, Kerberos, LDAP: about 6 MB of memory). Qt's driver
// plugin for the engine loads its library when it connects; the functions the program calls are found
// there, or the library is loaded where the plugin has not done so yet.

// The function of that name in the library of that file name. Throws DbError, in words, where either is
// missing.
void* ClientLibraryFunction(const char* library, const char* name);

// A table of a library's functions, each a member of its own name, found when the table is first used:
// declare it with VERALLION_CLIENT_FUNCTION for each function of a list, fill it with
// VERALLION_FIND_CLIENT_FUNCTION.
#define VERALLION_CLIENT_FUNCTION(name) decltype(&::name) name = nullptr;
#define VERALLION_FIND_CLIENT_FUNCTION(name)                                                                           \
    found.name = reinterpret_cast<decltype(&::name)>(ClientLibraryFunction(kLibrary, #name));
