#pragma once
// File names of server tracks imported into the local library: components that
// every file system takes, and the "disc-track - title" stem.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::remote::import {

// Reserved characters and controls become "_", trailing dots and spaces go, at
// most 60 characters stay; empty or a reserved device name ("con", "lpt1" ...)
// gives `fallback`.
std::string sanitize_file_name(std::string_view text, std::string_view fallback);

// "2-05 - Title" (disc above 1), "05 - Title" (a track number above 0), or the
// title alone; the title sanitised with the fallback "Untitled".
std::string track_file_stem(std::optional<std::int64_t> track, std::optional<std::int64_t> disc,
                            std::string_view title);

}  // namespace larkspin::remote::import
