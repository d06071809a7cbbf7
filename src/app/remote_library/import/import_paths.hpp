#pragma once
// Where an imported track lands: the first free "stem.ext", "stem (2).ext" ...
// name in its album folder, taken by creating the file, and the partial file
// beside it that the download writes first.
#include <filesystem>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::remote_library::import {

// Creates the first free name among stem.ext and stem (2).ext to stem (1000).ext
// (no ".ext" when the extension is empty) exclusively and empty, and answers its
// path. Fails with "import: no free name for <stem> in <folder>" when all are
// taken, or with the input/output error.
tl::expected<std::filesystem::path, AppError> unique_file(const std::filesystem::path& folder, std::string_view stem,
                                                          std::string_view extension);

// hex(BLAKE3(<id>)) + "." + 16 hex digits of BLAKE3(<now>) + ".larkspin-part":
// the track's own name for its partial file, fresh for every attempt.
std::filesystem::path partial_path(const std::filesystem::path& folder, std::string_view track_id);

}  // namespace larkspin::remote_library::import
