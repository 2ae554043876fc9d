// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <dlfcn.h>

// A library loaded when first needed rather than before main: its functions are listed as
// X(name) and resolved all or none. Declare the table as
//   struct Api { LIST(RITMOLEK_LIBRARY_POINTER) };
// and load it once with
//   static const Api* const api = platform::LoadRunTimeLibrary<Api>(soname,
//       [](void* library, Api& api) { bool ok = true; LIST(RITMOLEK_LIBRARY_RESOLVE) return ok; });
// NOLINTNEXTLINE(bugprone-macro-parentheses): name is an identifier pasted into a declaration
#define RITMOLEK_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
#define RITMOLEK_LIBRARY_RESOLVE(name)                                                             \
    ok = ok && (api.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)));

namespace platform {

// The table of the library's functions, kept for the run; null when it cannot be loaded or
// lacks one of them. The library is searched for as the dynamic loader searches for any.
template <class Api, class Resolve>
const Api* LoadRunTimeLibrary(const char* soname, Resolve resolve) {
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Api loaded;
    return resolve(library, loaded) ? &loaded : nullptr;
}

} // namespace platform
