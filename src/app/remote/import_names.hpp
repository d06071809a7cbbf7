#pragma once
// File names of server tracks imported into the local library: components that
// every file system takes, the "disc-track - title" stem, the extension, and the
// first free name in the album folder, taken by creating the file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::remote::import {

// Reserved characters and controls become "_", trailing dots and spaces go, at
// most 60 characters stay; empty or a reserved device name ("con", "lpt1" ...)
// gives `fallback`.
std::string sanitize_file_name(std::string_view text, std::string_view fallback);

// The server's suffix as a file extension: white space trimmed, leading dots
// dropped, ASCII letters and digits only, at most 8 of them, lower-cased; empty
// when nothing is left (an absent suffix included).
std::string clean_extension(const std::optional<std::string>& extension);

// "2-05 - Title" (disc above 1), "05 - Title" (a track number above 0), or the
// title alone; the title sanitised with the fallback "Untitled".
std::string track_file_stem(std::optional<std::int64_t> track, std::optional<std::int64_t> disc,
                            std::string_view title);

// Creates the first free name among stem.ext and stem (2).ext to stem (1000).ext
// (no ".ext" when the extension is empty) exclusively and empty, and answers its
// path. Fails with "import: no free name for <stem> in <folder>" when all are
// taken, or with the input/output error ("io error: ...").
tl::expected<std::filesystem::path, AppError> unique_file(const std::filesystem::path& folder, std::string_view stem,
                                                          std::string_view extension);

}  // namespace larkspin::remote::import
