#pragma once
// What the lyrics lookups know of one library track, read with one query on the
// active profile's database. Blocking.
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::lyrics {

struct LyricsTrackContext {
    std::int64_t track_id = 0;
    std::string file_path;  // a local path, or a network-library "lsnet://" URI
    std::string file_hash;  // the key of the lyrics cache
    std::string title;
    std::optional<std::string> artist_name;
    std::optional<std::string> album_title;
    std::int64_t duration_ms = 0;
};

}  // namespace larkspin::lyrics

namespace larkspin::lyrics::lyrics_model {

// None for an unknown track id.
tl::expected<std::optional<LyricsTrackContext>, DatabaseError> track_context(db::Pool& pool, std::int64_t track_id);

// The file hash of a track, none for an unknown id.
tl::expected<std::optional<std::string>, DatabaseError> track_hash(db::Pool& pool, std::int64_t track_id);

}  // namespace larkspin::lyrics::lyrics_model
