#pragma once
// The records the catalogue and projection commands answer the interface, read
// from result rows by column name where a listing produces them. Every key is
// written, an absent value as null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class SqliteStatement;
}

namespace larkspin::remote_library::mirror {

// One server track line: a playlist entry, a queue entry, a search hit or an
// album song. Row columns are named as the listings' statements name them.
struct RemoteSongView {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> artist_id;
    std::optional<std::string> album;
    std::optional<std::string> album_id;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::string> artwork_hash;
    bool starred = false;

    // The current row of a track-line statement, its columns read by name
    // ("track_remote_id", "title", ..., "starred" non-zero for true); a missing
    // or undecodable column is a database error.
    static tl::expected<RemoteSongView, AppError> from_row(const db::SqliteStatement& row);
};
constexpr auto describe(wire::Tag<RemoteSongView>) {
    using T = RemoteSongView;
    return wire::record<T>("RemoteSongView", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("artist", &T::artist), wire::field("artist_id", &T::artist_id),
                           wire::field("album", &T::album), wire::field("album_id", &T::album_id),
                           wire::field("duration_ms", &T::duration_ms),
                           wire::field("artwork_hash", &T::artwork_hash), wire::field("starred", &T::starred));
}

// One mirrored playlist of the account.
struct RemotePlaylistView {
    std::string id;
    std::string name;
    std::optional<std::string> comment;
    bool is_public = false;
    std::int64_t track_count = 0;
    std::int64_t duration_ms = 0;
    bool pending_creation = false;  // created here, not yet named by the server
};
constexpr auto describe(wire::Tag<RemotePlaylistView>) {
    using T = RemotePlaylistView;
    return wire::record<T>("RemotePlaylistView", wire::field("id", &T::id), wire::field("name", &T::name),
                           wire::field("comment", &T::comment), wire::field("is_public", &T::is_public),
                           wire::field("track_count", &T::track_count), wire::field("duration_ms", &T::duration_ms),
                           wire::field("pending_creation", &T::pending_creation));
}

// The answer of an album detail: the server's album with its songs as lines
// (the server sends them as "songs"; the interface reads them as "tracks").
struct RemoteAlbumDetail {
    std::string id;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> artist_id;
    std::optional<std::string> artwork_hash;
    std::optional<std::int64_t> year;
    std::vector<RemoteSongView> tracks;
};
constexpr auto describe(wire::Tag<RemoteAlbumDetail>) {
    using T = RemoteAlbumDetail;
    return wire::record<T>("RemoteAlbumDetail", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("artist", &T::artist), wire::field("artist_id", &T::artist_id),
                           wire::field("artwork_hash", &T::artwork_hash), wire::field("year", &T::year),
                           wire::field("tracks", &T::tracks));
}

// How much of the account's data the profile holds.
struct RemoteOverview {
    std::int64_t playlists = 0;
    std::int64_t favorites = 0;
    std::int64_t ratings = 0;
    std::int64_t history = 0;
    std::int64_t shares = 0;
    std::int64_t queue_tracks = 0;
    std::int64_t cached_tracks = 0;
    std::int64_t tracks_awaiting_metadata = 0;
    std::int64_t pending_changes = 0;
    std::int64_t failed_changes = 0;
};
constexpr auto describe(wire::Tag<RemoteOverview>) {
    using T = RemoteOverview;
    return wire::record<T>("RemoteOverview", wire::field("playlists", &T::playlists),
                           wire::field("favorites", &T::favorites), wire::field("ratings", &T::ratings),
                           wire::field("history", &T::history), wire::field("shares", &T::shares),
                           wire::field("queue_tracks", &T::queue_tracks),
                           wire::field("cached_tracks", &T::cached_tracks),
                           wire::field("tracks_awaiting_metadata", &T::tracks_awaiting_metadata),
                           wire::field("pending_changes", &T::pending_changes),
                           wire::field("failed_changes", &T::failed_changes));
}

// What the catalogue mirror holds; `mirrored_at` only once every library is swept.
struct CatalogueStats {
    std::int64_t albums = 0;
    std::int64_t albums_mirrored = 0;
    std::int64_t tracks = 0;
    std::int64_t artists = 0;
    std::int64_t libraries = 0;
    std::optional<std::int64_t> mirrored_at;
};
constexpr auto describe(wire::Tag<CatalogueStats>) {
    using T = CatalogueStats;
    return wire::record<T>("CatalogueStats", wire::field("albums", &T::albums),
                           wire::field("albums_mirrored", &T::albums_mirrored), wire::field("tracks", &T::tracks),
                           wire::field("artists", &T::artists), wire::field("libraries", &T::libraries),
                           wire::field("mirrored_at", &T::mirrored_at));
}

// The result of one catalogue walk.
struct CatalogueMirrorReport {
    std::int64_t albums_seen = 0;
    std::int64_t albums_walked = 0;
    std::int64_t artists_seen = 0;
    std::int64_t tracks_mirrored = 0;
    std::int64_t orphans_mirrored = 0;
    std::int64_t removed = 0;
    std::int64_t libraries = 0;
    std::int64_t feed_applied = 0;
    std::int64_t feed_unlinked = 0;
    bool cancelled = false;
    bool already_running = false;
};
constexpr auto describe(wire::Tag<CatalogueMirrorReport>) {
    using T = CatalogueMirrorReport;
    return wire::record<T>("CatalogueMirrorReport", wire::field("albums_seen", &T::albums_seen),
                           wire::field("albums_walked", &T::albums_walked),
                           wire::field("artists_seen", &T::artists_seen),
                           wire::field("tracks_mirrored", &T::tracks_mirrored),
                           wire::field("orphans_mirrored", &T::orphans_mirrored), wire::field("removed", &T::removed),
                           wire::field("libraries", &T::libraries), wire::field("feed_applied", &T::feed_applied),
                           wire::field("feed_unlinked", &T::feed_unlinked), wire::field("cancelled", &T::cancelled),
                           wire::field("already_running", &T::already_running));
}

}  // namespace larkspin::remote_library::mirror
