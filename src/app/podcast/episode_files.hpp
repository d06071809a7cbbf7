#pragma once
// Names of downloaded episode files: "<episode id>.<extension>".
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::podcast_files {

// The episode id of a downloaded file's name: a stem of ASCII digits only (leading
// zeros allowed, no sign, at most the largest signed 64-bit value), one dot and a
// non-empty extension of ASCII letters and digits. Anything else has no id.
std::optional<std::int64_t> episode_id_from_file_name(std::string_view name);

}  // namespace larkspin::podcast_files
