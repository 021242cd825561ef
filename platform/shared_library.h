// Libraries the host layer loads when it first needs them (libpng for
// screenshots, SDL for the window, libchafa for pictures in a terminal), so
// that a run that never uses one neither maps nor relocates it.
#pragma once

#include <string>

struct SharedLibrary {
    void* handle = nullptr;
    std::string file;    // the library's file name, as dlopen looks it up
};

// Opens `file`; false, with the loader's reason in `error` (when given), when it cannot.
bool open_shared_library(SharedLibrary& library, const char* file, std::string* error = nullptr);
// The address of the library's symbol `name`, or nullptr.
void* shared_library_symbol(const SharedLibrary& library, const char* name);
void close_shared_library(SharedLibrary& library);

// A library loaded once a process, when first needed: whether it was
// tried, whether it and every function looked up are there, and why not.
struct LazyLibrary {
    bool tried = false;
    bool loaded = false;
    SharedLibrary library;
    std::string error;
};

// Opens `file` the first time and looks its functions up with `find`
// (true when every one is there); later calls give the first answer.
template <typename Find>
bool load_lazily(LazyLibrary& lazy, const char* file, Find find)
{
    if (!lazy.tried) {
        lazy.tried = true;
        lazy.loaded = open_shared_library(lazy.library, file, &lazy.error) && find();
        if (!lazy.loaded) close_shared_library(lazy.library);
    }
    return lazy.loaded;
}

// Sets `function` to the library's function `name`; false, with `error`
// (when given) saying which is missing, when the library has none of that name.
template <typename F>
bool find_library_function(const SharedLibrary& library, F& function, const char* name, std::string* error = nullptr)
{
    function = reinterpret_cast<F>(shared_library_symbol(library, name));
    if (!function && error) *error = library.file + " has no " + name;
    return function != nullptr;
}

// A library's functions, listed as X(name) in an X-macro list, become
// members of its LazyLibrary by PAVO_LIBRARY_POINTER (each the type of the
// function its header declares) and are looked up in the LazyLibrary `lib`
// by PAVO_LIBRARY_LOAD, as one chain of && that ends in `true`:
//   struct JpegLibrary : LazyLibrary { JPEG_FUNCTIONS(PAVO_LIBRARY_POINTER) };
//   load_lazily(lib, file, [] { return JPEG_FUNCTIONS(PAVO_LIBRARY_LOAD) true; });
#define PAVO_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
#define PAVO_LIBRARY_LOAD(name) find_library_function(lib.library, lib.name, #name, &lib.error) &&
