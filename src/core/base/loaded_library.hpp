#pragma once
// Shared libraries opened on first use instead of being linked: the few large
// ones (the SMB client, FFmpeg, libvips) whose own dependencies would otherwise be
// loaded and bound at every start of every process. Each is opened by its SONAME,
// so the library found is the one whose header the caller was compiled with.
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::base {

// Opens the library `file_name` with its symbols kept to itself; never closed,
// since these libraries keep process-wide state that only the end of the process
// lets go of. The error says which library (`what`, e.g. "the image library") and why.
tl::expected<void*, std::string> open_loaded_library(const char* file_name, std::string_view what);

// The address of `name` in `handle`, or null.
void* loaded_symbol(void* handle, const char* name);

// Fills `out` with the function `name`; the first name that is missing is kept in
// `missing`, so a caller looks all of its functions up and reports one.
template <class Function>
void look_up(void* handle, const char* name, Function& out, std::string& missing) {
    out = reinterpret_cast<Function>(loaded_symbol(handle, name));
    if (!out && missing.empty()) missing = name;
}

}  // namespace larkspin::base
