/*
 * Wraps the dynamic loader; a null handle means not loaded, and lookup and close both test for it.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

bool open_shared_library(SharedLibrary& library, const char* file, std::string* error)
{
    library.file = file;
    // RTLD_NOW makes an unresolved function fail here, not at its first call.
    library.handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library.handle && error) {
        const char* why = dlerror();
        *error = why ? why : file;
    }
    return library.handle != nullptr;
}

void* shared_library_symbol(const SharedLibrary& library, const char* name)
{
    return library.handle ? dlsym(library.handle, name) : nullptr;
}

void close_shared_library(SharedLibrary& library)
{
    if (library.handle) dlclose(library.handle);
    // Makes a second close do nothing; chafa_loaded() also reads null as failure.
    library.handle = nullptr;
}
