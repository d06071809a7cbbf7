#pragma once
// The writes of the account's user data: each changes the mirror tables and
// queues its one change on the caller's open write transaction, and never
// commits. Placeholders name playlists and shares created here until the push
// pass adopts the server's ids.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::remote {

// A multi-value tag text (artists, genres) as the server takes it: cut at every
// "; " (a ";" without the blank does not separate), each piece trimmed, the
// empty ones dropped.
std::vector<std::string> split_tag_values(std::string_view text);

}  // namespace larkspin::remote

namespace larkspin::remote::write {

// "local:" and a new lower-case version-4 UUID.
std::string new_placeholder_id();

// 0 clears the rating; above 5: "a rating is 0 to 5 stars", nothing written.
tl::expected<void, AppError> set_rating(db::SqliteConnection& tx, std::string_view entity_type,
                                        std::string_view entity_id, std::uint8_t rating);
tl::expected<void, AppError> set_favorite(db::SqliteConnection& tx, std::string_view entity_type,
                                          std::string_view entity_id, bool starred);

// Playlists, by placeholder or server id. Ranks are 0-based places in the list
// read by position.
tl::expected<std::string, AppError> create_playlist(db::SqliteConnection& tx, std::string_view name,
                                                    const std::vector<std::string>& track_ids);
struct PlaylistEdit {
    std::optional<std::string> name;
    std::optional<std::string> comment;
    std::optional<bool> is_public;
    bool clear_comment = false;
};
tl::expected<void, AppError> update_playlist(db::SqliteConnection& tx, const std::string& playlist_id,
                                             const PlaylistEdit& edit);
tl::expected<void, AppError> delete_playlist(db::SqliteConnection& tx, const std::string& playlist_id);
tl::expected<void, AppError> add_playlist_tracks(db::SqliteConnection& tx, const std::string& playlist_id,
                                                 const std::vector<std::string>& track_ids);
tl::expected<void, AppError> remove_playlist_tracks(db::SqliteConnection& tx, const std::string& playlist_id,
                                                    const std::vector<std::uint64_t>& ranks);
tl::expected<void, AppError> move_playlist_track(db::SqliteConnection& tx, const std::string& playlist_id,
                                                 std::uint64_t from, std::uint64_t to);

// Shares.
struct ShareEdit {
    std::optional<std::string> description;
    std::optional<std::int64_t> expires_at;
    bool clear_description = false;
    bool clear_expires_at = false;
};
tl::expected<std::string, AppError> create_share(db::SqliteConnection& tx, const std::vector<std::string>& track_ids,
                                                 const std::optional<std::string>& description,
                                                 std::optional<std::int64_t> expires_at);
tl::expected<void, AppError> update_share(db::SqliteConnection& tx, const std::string& share_id,
                                          const ShareEdit& edit);
tl::expected<void, AppError> delete_share(db::SqliteConnection& tx, const std::string& share_id);

// The saved play queue and plays.
tl::expected<void, AppError> save_queue(db::SqliteConnection& tx, const std::vector<std::string>& track_ids,
                                        const std::optional<std::string>& current, std::int64_t position_ms,
                                        const std::optional<std::string>& client);
tl::expected<void, AppError> scrobble(db::SqliteConnection& tx, const std::string& track_id, bool submission,
                                      std::optional<std::int64_t> played_at);

// A server track's tags; the edit replaces all six at once.
struct TrackMetadataEdit {
    std::string title;
    std::string artist;
    std::string genre;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> disc_number;
    bool operator==(const TrackMetadataEdit&) const = default;
};
// A missing text reads as empty and a null one is refused; a missing or null
// number is none. Every field has a default, so the array form may stop anywhere.
constexpr auto describe(wire::Tag<TrackMetadataEdit>) {
    using T = TrackMetadataEdit;
    return wire::record<T>("TrackMetadataEdit", wire::field("title", &T::title).default_init(),
                           wire::field("artist", &T::artist).default_init(),
                           wire::field("genre", &T::genre).default_init(),
                           wire::field("year", &T::year).default_init(),
                           wire::field("track_number", &T::track_number).default_init(),
                           wire::field("disc_number", &T::disc_number).default_init());
}
tl::expected<void, AppError> update_track_tags(db::SqliteConnection& tx, const std::string& track_id,
                                               const TrackMetadataEdit& edit);

}  // namespace larkspin::remote::write
