/*
 * Runs read-only statements on the caller's connection and turns their rows into the views the
 * lists are made of. Rows are first read by column name into plain row structs, whose strings are
 * then moved into the views. Playlist entries and queue entries have the same columns, so both go
 * through track_lines and read_track_rows. An error in preparing or reading ends the call with
 * that error and no partial list.
 */
#include "app/remote_library/mirror/projection_lists.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "app/remote/local_namespace.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::remote_library::mirror {

namespace {

// The count takes in each entry, while the duration only adds tracks that are cached: three
// entries, of which two are cached with 200000 and 180000 ms, give 3 and 380000. SUM over no rows
// is NULL, which COALESCE turns into the 0 that the non-optional field needs. A playlist with
// neither date sorts as 0.
constexpr std::string_view kPlaylistsStatement =
    "SELECT p.remote_id, p.name, p.comment, p.is_public,\n"
    "       (SELECT count(*) FROM remote_playlist_track t\n"
    "         WHERE t.playlist_remote_id = p.remote_id) AS track_count,\n"
    "       COALESCE((SELECT SUM(rt.duration_ms)\n"
    "                   FROM remote_playlist_track t\n"
    "                   JOIN remote_track rt ON rt.remote_id = t.track_remote_id\n"
    "                  WHERE t.playlist_remote_id = p.remote_id), 0) AS duration_ms\n"
    "  FROM remote_playlist p\n"
    " ORDER BY COALESCE(p.updated_at, p.created_at, 0) DESC, p.name";
// The LEFT JOIN keeps entries without a cached track, and the id is taken from the entry because
// the joined side is NULL for them. EXISTS gives 0 or 1 and cannot repeat an entry, as a join on
// the favourites could.
constexpr std::string_view kPlaylistTracksStatement =
    "SELECT t.track_remote_id, rt.title, rt.artist, rt.artist_id, rt.album,\n"
    "       rt.album_id, rt.duration_ms, rt.artwork_hash,\n"
    "       EXISTS(SELECT 1 FROM remote_favorite f\n"
    "              WHERE f.entity_type = 'track' AND f.entity_id = t.track_remote_id) AS starred\n"
    "  FROM remote_playlist_track t\n"
    "  LEFT JOIN remote_track rt ON rt.remote_id = t.track_remote_id\n"
    " WHERE t.playlist_remote_id = ?\n"
    " ORDER BY t.position";
// The column names must stay those of the playlist statement, since one row struct reads both.
constexpr std::string_view kQueueTracksStatement =
    "SELECT q.track_remote_id, rt.title, rt.artist, rt.artist_id, rt.album,\n"
    "       rt.album_id, rt.duration_ms, rt.artwork_hash,\n"
    "       EXISTS(SELECT 1 FROM remote_favorite f\n"
    "              WHERE f.entity_type = 'track' AND f.entity_id = q.track_remote_id) AS starred\n"
    "  FROM remote_queue_track q\n"
    "  LEFT JOIN remote_track rt ON rt.remote_id = q.track_remote_id\n"
    " ORDER BY q.position";

// The columns of one track line, named as the statements name them.
struct TrackLineColumns {
    // Not optional, because it comes from the entry itself; the optional fields below are NULL
    // when the track is not cached.
    std::string track_remote_id;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> artist_id;
    std::optional<std::string> album;
    std::optional<std::string> album_id;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::string> artwork_hash;
    // SQLite has no boolean type, so the flag is read as an integer and compared with 0 later.
    std::int64_t starred = 0;
};
// The names here are looked up in the result, so renaming a column or an alias in a track
// statement means changing it here too.
constexpr auto describe(wire::Tag<TrackLineColumns>) {
    using T = TrackLineColumns;
    return wire::record<T>("TrackLineColumns", wire::field("track_remote_id", &T::track_remote_id),
                           wire::field("title", &T::title), wire::field("artist", &T::artist),
                           wire::field("artist_id", &T::artist_id), wire::field("album", &T::album),
                           wire::field("album_id", &T::album_id), wire::field("duration_ms", &T::duration_ms),
                           wire::field("artwork_hash", &T::artwork_hash), wire::field("starred", &T::starred));
}

struct RemotePlaylistRow {
    std::string remote_id;
    std::string name;
    std::optional<std::string> comment;
    std::int64_t is_public = 0;
    std::int64_t track_count = 0;
    std::int64_t duration_ms = 0;
};
constexpr auto describe(wire::Tag<RemotePlaylistRow>) {
    using T = RemotePlaylistRow;
    return wire::record<T>("RemotePlaylistRow", wire::field("remote_id", &T::remote_id),
                           wire::field("name", &T::name),
                           wire::field("comment", &T::comment), wire::field("is_public", &T::is_public),
                           wire::field("track_count", &T::track_count), wire::field("duration_ms", &T::duration_ms));
}

// The values are given by position, so their order has to follow the fields of RemoteSongView.
// Several neighbours have the same type, and swapping two of them would still compile. The
// argument is left with moved-from strings.
RemoteSongView to_track_row(TrackLineColumns&& c) {
    return RemoteSongView{std::move(c.track_remote_id), std::move(c.title), std::move(c.artist),
                          std::move(c.artist_id),       std::move(c.album), std::move(c.album_id),
                          c.duration_ms,                std::move(c.artwork_hash), c.starred != 0};
}

template <class... Values>
tl::expected<std::vector<RemoteSongView>, AppError> track_lines(db::SqliteConnection& conn, std::string_view sql,
                                                                const Values&... values) {
    // The values are bound to the statement's placeholders in the order given; the queue statement
    // has none and passes none.
    auto stmt = conn.bound(sql, values...);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    return read_track_rows(**stmt);
}

}  // namespace

// Reads a single row for a caller that goes through the statement itself. It shares the row struct
// and the conversion with read_track_rows, so both give the same view for the same row.
tl::expected<RemoteSongView, AppError> RemoteSongView::from_row(const db::SqliteStatement& row) {
    auto columns = db::read_row<TrackLineColumns>(row);
    if (!columns) return tl::unexpected(AppError(std::move(columns.error())));
    return to_track_row(std::move(*columns));
}

tl::expected<std::vector<RemoteSongView>, AppError> read_track_rows(db::SqliteStatement& stmt) {
    // The rows are read the way from_row reads one, with the columns looked up
    // once for the statement rather than once a row.
    auto rows = db::read_rows<TrackLineColumns>(stmt);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    std::vector<RemoteSongView> lines;
    lines.reserve(rows->size());
    for (auto& row : *rows) lines.push_back(to_track_row(std::move(row)));
    return lines;
}

tl::expected<std::vector<RemotePlaylistView>, AppError> list_playlists(db::SqliteConnection& conn) {
    auto stmt = conn.bound(kPlaylistsStatement);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto rows = db::read_rows<RemotePlaylistRow>(**stmt);
    if (!rows) return tl::unexpected(AppError(rows.error()));
    std::vector<RemotePlaylistView> playlists;
    playlists.reserve(rows->size());
    for (auto& row : *rows) {
        // Worked out before the next statement moves remote_id away; tested afterwards, the id
        // would be a moved-from string.
        const bool pending = remote::is_local_namespace_id(row.remote_id);
        playlists.push_back(RemotePlaylistView{std::move(row.remote_id), std::move(row.name), std::move(row.comment),
                                              row.is_public != 0, row.track_count, row.duration_ms, pending});
    }
    return playlists;
}

namespace read {

tl::expected<std::vector<RemoteSongView>, AppError> playlist_tracks(db::SqliteConnection& conn,
                                                                    std::string_view playlist_id) {
    return track_lines(conn, kPlaylistTracksStatement, playlist_id);
}

}  // namespace read

tl::expected<std::vector<RemoteSongView>, AppError> queue_tracks(db::SqliteConnection& conn) {
    // The statement has no parameter: the queue table is read whole, with no id to choose by.
    return track_lines(conn, kQueueTracksStatement);
}

}  // namespace larkspin::remote_library::mirror
