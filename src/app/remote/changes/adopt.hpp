#pragma once
// What the push pass writes from an accepted change's answer, inside the write
// transaction that also retires the change: the server's id for a playlist or
// share created here, and a track as the server now has it after a tag edit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/song_records.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::remote::mutation {

// The local copy moves to `server_id` with its tracks, unless a pull already
// mirrored the server's copy, which then wins. Queued edits follow the new id.
tl::expected<void, AppError> adopt_playlist_id(db::SqliteConnection& executor, std::string_view local_id,
                                               std::string_view server_id);
// As for a playlist; the share's link is the server's when it sent one.
tl::expected<void, AppError> adopt_share_id(db::SqliteConnection& executor, std::string_view local_id,
                                            std::string_view server_id, const std::optional<std::string>& url);

}  // namespace larkspin::remote::mutation

namespace larkspin::remote::projection {

// The six tags of a cached track and its artist sort key, stamped now; a track
// the cache does not hold changes nothing.
struct TrackTags {
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> genre;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> track_no;
    std::optional<std::int64_t> disc_no;
};
tl::expected<void, AppError> write_track_tags(db::SqliteConnection& executor, std::string_view track_id,
                                              const TrackTags& tags);

// The cached track's tags as the server's answer states them.
tl::expected<void, AppError> store_track_edit(db::SqliteConnection& executor, const SongItem& song);

}  // namespace larkspin::remote::projection
