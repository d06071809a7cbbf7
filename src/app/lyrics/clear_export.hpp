#pragma once
// Forgetting a track's cached lyrics, and writing a lyrics text the interface
// holds to a file the user chose. Blocking.
#include <cstdint>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::lyrics::lyrics_files {

// Deletes the cached row of the track's recording (and its bundle); every track
// sharing the file hash loses it too. Tags and sidecars stay.
tl::expected<void, AppError> clear_lyrics(db::Pool& pool, std::int64_t track_id);

// Replaces `target_path` whole with `content`, byte for byte; the parent folder
// must exist already.
tl::expected<void, AppError> export_to_path(const std::string& target_path, const std::string& content);

}  // namespace larkspin::lyrics::lyrics_files
