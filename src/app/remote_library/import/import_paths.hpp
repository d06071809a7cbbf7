#pragma once
// The partial file beside an imported track's reserved name
// (remote::import::unique_file), which the download writes first.
#include <filesystem>
#include <string_view>

namespace larkspin::remote_library::import {

// hex(BLAKE3(<id>)) + "." + 16 hex digits of BLAKE3(<now>) + ".larkspin-part":
// the track's own name for its partial file, fresh for every attempt.
std::filesystem::path partial_path(const std::filesystem::path& folder, std::string_view track_id);

}  // namespace larkspin::remote_library::import
