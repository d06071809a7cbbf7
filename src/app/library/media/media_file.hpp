#pragma once
// Placing a clip (an MP4 file) in a folder under the content hash of its bytes.
// The file appears only as a hard link to a completely written temporary file,
// so a published clip is never half-written, and two placements of the same
// content at once both succeed with one file.
#include <cstdint>
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::library::media_file {

// Refuses a `source` of more than `limit` bytes by its length (coded
// file_too_large with the parameter "max") and anything without "ftyp" at bytes
// 4 to 7 (coded unsupported_video) by its first bytes, before the rest is read;
// reads the rest (never more than one byte past the limit) and publishes it as
// `dir`/<hash>.mp4 unless that file exists already. Answers the lower-case hex
// BLAKE3 hash. Other failures are input/output errors. Blocking.
tl::expected<std::string, AppError> place_media_file(const std::filesystem::path& dir,
                                                     const std::filesystem::path& source, std::uint64_t limit);

}  // namespace larkspin::library::media_file
