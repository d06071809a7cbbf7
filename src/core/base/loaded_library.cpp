#include "core/base/loaded_library.hpp"

#include <dlfcn.h>

namespace larkspin::base {

tl::expected<void*, std::string> open_loaded_library(const char* file_name, std::string_view what) {
    // Each library finds the ones it needs through its own dependencies, so none
    // lends its symbols to the whole process.
    void* handle = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
    if (handle) return handle;
    const char* why = dlerror();
    return tl::unexpected(std::string(what) + " " + file_name + " could not be loaded: " + (why ? why : "unknown error"));
}

void* loaded_symbol(void* handle, const char* name) { return dlsym(handle, name); }

}  // namespace larkspin::base
