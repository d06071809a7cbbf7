#pragma once
// Attaching a lyrics file the user picked to one library track: read, decoded,
// its format recognised and stored in the lyrics cache as a lyrics file's
// lyrics. The audio file is never written and no event is sent. Blocking.
#include <cstdint>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/lyrics/lyrics_result.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::lyrics::lyrics_import {

inline constexpr const char* kImportedFileEmpty = "imported lyrics file is empty";
inline constexpr const char* kImportedFileNotText = "imported lyrics file is not text";

// The track is looked up before the file is read ("track <id> not found"); the
// file is read as a lyrics file (lyrics_file.hpp: byte-order marks, then UTF-8,
// then the detected encoding) and trimmed of white space at both ends;
// "read <path>: <cause>" when unreadable, the coded file_too_large over
// kLyricsFileMaxBytes, kImportedFileNotText for bytes that are no text and
// kImportedFileEmpty when blank.
tl::expected<LyricsResult, AppError> import_lrc_file(db::Pool& pool, std::int64_t track_id,
                                                     const std::string& file_path);

}  // namespace larkspin::lyrics::lyrics_import
