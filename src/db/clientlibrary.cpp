#include "db/clientlibrary.h"

#include <dlfcn.h>

#include "db/dberror.h"

void* ClientLibraryFunction(const char* library, const char* name)
{
    // Found once a library is loaded, by the plugin or here; dlopen counts its loads, so this handle is
    // never closed.
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw DbError(QStringLiteral("The database client library %1 could not be loaded: %2")
                          .arg(QString::fromLatin1(library), QString::fromLocal8Bit(dlerror())));
    void* function = dlsym(handle, name);
    if (!function)
        throw DbError(QStringLiteral("The database client library %1 lacks the function %2.")
                          .arg(QString::fromLatin1(library), QString::fromLatin1(name)));
    return function;
}
