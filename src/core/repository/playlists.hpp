#pragma once
// Playlists of a profile database with their counts, and the two writes every
// playlist producer shares: a new user playlist and entries appended at the end.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/pool.hpp"
#include "core/repository/result.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {

struct PlaylistRecord {
    std::int64_t id = 0;
    std::int64_t profile_id = 0;  // no query selects it: always 0
    std::string name;
    std::optional<std::string> description;
    std::string color_id;
    std::string color_mode;  // "auto" or "manual"
    std::string icon_id;
    // 0 or 1; the interface reads both flags as numbers, not booleans.
    std::int64_t is_smart = 0;
    std::optional<std::string> cover_hash;
    std::optional<std::string> cover_path;  // always none from these queries
    std::int64_t cover_is_auto = 1;
    std::int64_t position = 0;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
    std::int64_t track_count = 0;        // entries whose track is available
    std::int64_t total_duration_ms = 0;  // of those entries
    std::int64_t placeholder_count = 0;
    std::optional<std::string> smart_rules;

    // Reads by column name; a missing "profile_id" column reads as 0.
    static tl::expected<PlaylistRecord, CoreError> from_row(const db::SqliteStatement& row);
    bool operator==(const PlaylistRecord&) const = default;
};

constexpr auto describe(wire::Tag<PlaylistRecord>) {
    return wire::record<PlaylistRecord>(
        "PlaylistRecord", wire::field("id", &PlaylistRecord::id), wire::field("profile_id", &PlaylistRecord::profile_id),
        wire::field("name", &PlaylistRecord::name), wire::field("description", &PlaylistRecord::description),
        wire::field("color_id", &PlaylistRecord::color_id), wire::field("color_mode", &PlaylistRecord::color_mode),
        wire::field("icon_id", &PlaylistRecord::icon_id), wire::field("is_smart", &PlaylistRecord::is_smart),
        wire::field("cover_hash", &PlaylistRecord::cover_hash), wire::field("cover_path", &PlaylistRecord::cover_path),
        wire::field("cover_is_auto", &PlaylistRecord::cover_is_auto), wire::field("position", &PlaylistRecord::position),
        wire::field("created_at", &PlaylistRecord::created_at), wire::field("updated_at", &PlaylistRecord::updated_at),
        wire::field("track_count", &PlaylistRecord::track_count),
        wire::field("total_duration_ms", &PlaylistRecord::total_duration_ms),
        wire::field("placeholder_count", &PlaylistRecord::placeholder_count),
        wire::field("smart_rules", &PlaylistRecord::smart_rules));
}

// Blocking reads; each borrows a connection of the profile pool.
class PlaylistRepository {
public:
    explicit PlaylistRepository(db::Pool& pool) : pool_(pool) {}

    repository::Result<std::optional<PlaylistRecord>> get(std::int64_t id) const;
    // Ascending position, then most recently changed first.
    repository::Result<std::vector<PlaylistRecord>> list() const;
    // The user playlists (never smart ones) holding the track.
    repository::Result<std::vector<std::int64_t>> containing_track(std::int64_t track_id) const;
    // The playlist's name; none when there is no such playlist.
    repository::Result<std::optional<std::string>> name(std::int64_t id) const;

private:
    db::Pool& pool_;
};

namespace playlist_repo {

struct NewPlaylist {
    std::string_view name;
    std::optional<std::string_view> description;
    std::string_view color_id;
    std::string_view color_mode;
    std::string_view icon_id;
    std::int64_t now = 0;
};

// A user playlist at position 0 with equal creation and change times; the new id.
tl::expected<std::int64_t, DatabaseError> create(db::SqliteConnection& conn, const NewPlaylist& playlist);

// Appends the tracks not yet in the playlist after its last entry, in order, each
// at the next free position; touches updated_at unless the list is empty.
// Answers the number of entries added. Runs inside the caller's transaction when
// one is open.
tl::expected<std::uint32_t, DatabaseError> append_tracks(db::SqliteConnection& conn, std::int64_t playlist_id,
                                                        std::span<const std::int64_t> track_ids, std::int64_t now);

// The values an edit gives; none keeps the stored value.
struct PlaylistChanges {
    std::optional<std::string_view> name;
    std::optional<std::string_view> description;
    std::optional<std::string_view> color_id;
    std::optional<std::string_view> color_mode;
    std::optional<std::string_view> icon_id;
};

// Sets the given values and updated_at; answers the rows changed (0: no such id).
tl::expected<std::int64_t, DatabaseError> update(db::SqliteConnection& conn, std::int64_t id,
                                                 const PlaylistChanges& changes, std::int64_t now);

// Deletes the playlist with its entries, placeholders and pin (by the foreign
// keys); answers the rows deleted (0: no such id).
tl::expected<std::int64_t, DatabaseError> remove(db::SqliteConnection& conn, std::int64_t id);

// The smart flag; none when there is no such playlist.
tl::expected<std::optional<bool>, DatabaseError> is_smart(db::SqliteConnection& conn, std::int64_t id);

// One track at the end (already there: left where it is); updated_at is set either way.
tl::expected<void, DatabaseError> add_track(db::SqliteConnection& conn, std::int64_t playlist_id,
                                            std::int64_t track_id, std::int64_t now);

// Takes the track out and closes its slot, tracks and placeholders alike; false
// (and nothing written) when the track is not in the playlist.
tl::expected<bool, DatabaseError> remove_track(db::SqliteConnection& conn, std::int64_t playlist_id,
                                               std::int64_t track_id, std::int64_t now);

// Moves the track to `requested`, clamped to the playlist's rows; answers the
// position it ends at, or none when the track is not in the playlist. A move to
// its own place writes nothing.
tl::expected<std::optional<std::int64_t>, DatabaseError> move_track(db::SqliteConnection& conn,
                                                                    std::int64_t playlist_id, std::int64_t track_id,
                                                                    std::int64_t requested, std::int64_t now);

// A track as an exported playlist file lists it, read from the columns of the
// same names: a missing or mistyped column fails the export.
struct M3uExportRow {
    std::string title;
    std::optional<std::string> artist_name;  // names in credit order joined by ", "
    std::int64_t duration_ms = 0;
    std::string file_path;
};

constexpr auto describe(wire::Tag<M3uExportRow>) {
    using R = M3uExportRow;
    return wire::record<R>("M3uExportRow", wire::field("title", &R::title), wire::field("artist_name", &R::artist_name),
                           wire::field("duration_ms", &R::duration_ms), wire::field("file_path", &R::file_path));
}

// The playlist's tracks in order, available or not, without network-library
// locators ("lsnet://").
tl::expected<std::vector<M3uExportRow>, DatabaseError> export_tracks(db::SqliteConnection& conn,
                                                                    std::int64_t playlist_id);

}  // namespace playlist_repo

}  // namespace larkspin
