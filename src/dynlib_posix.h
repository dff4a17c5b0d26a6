// Libraries loaded by name at the first use of a feature that runs rarely (checking and unpacking
// engine downloads), so a start does not map and relocate them. A module lists the calls it
// makes in an X-macro, keeps them in a table of pointers typed by the library's own header, and
// calls through the table:
//   #define VANTLE_ZIP_CALLS(X) X(archive_read_new) X(archive_read_free)
//   struct _Zip_Calls { VANTLE_ZIP_CALLS(VANTLE_DYNLIB_FIELD) };
//   const _Zip_Calls* zip = dynlib_load<_Zip_Calls>(soname, [](void* lib, _Zip_Calls& t) {
//       bool ok = true; VANTLE_ZIP_CALLS(VANTLE_DYNLIB_TAKE) return ok; });
#pragma once
#include <dlfcn.h>

namespace vantle {

#define VANTLE_DYNLIB_FIELD(name) decltype(&::name) name = nullptr;
#define VANTLE_DYNLIB_TAKE(name) ok = dynlib_take(lib, #name, t.name) && ok;

template <typename F>
bool dynlib_take(void* lib, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
}

// The filled table, or null when the library or one of its calls is missing. Loaded once, on the
// first call from any thread, and kept for the program's life; call it with the same T and fill.
template <typename T, typename Fill>
const T* dynlib_load(const char* soname, Fill fill) {
    static const T* const table = [&]() -> const T* {
        static T t;
        void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        return lib && fill(lib, t) ? &t : nullptr;
    }();
    return table;
}

}  // namespace vantle
