#include "core/repository/playlists.hpp"

#include "core/repository/row_reader.hpp"
#include "core/db/single_value.hpp"

namespace larkspin {

using repository::lift;
using repository::Result;

namespace {

#define LARKSPIN_PLAYLIST_QUERY                                                                                    \
    "\nSELECT p.id, p.name, p.description, p.color_id, p.color_mode, p.icon_id, p.is_smart, p.cover_hash,"     \
    " NULL AS cover_path, p.cover_is_auto, p.position, p.created_at, p.updated_at,"                                \
    " COALESCE(pc.track_count,       0) AS track_count,"                                                            \
    " COALESCE(pc.total_duration_ms, 0) AS total_duration_ms,"                                                      \
    " (SELECT COUNT(*) FROM playlist_placeholder ph WHERE ph.playlist_id = p.id) AS placeholder_count,"            \
    " p.smart_rules"                                                                                                \
    " FROM playlist p"                                                                                              \
    " LEFT JOIN (SELECT pt.playlist_id, COUNT(*) AS track_count, SUM(t.duration_ms) AS total_duration_ms"          \
    " FROM playlist_track pt JOIN track t ON t.id = pt.track_id"                                                    \
    " WHERE t.is_available = 1 GROUP BY pt.playlist_id) pc ON pc.playlist_id = p.id\n"

constexpr std::string_view kGet = LARKSPIN_PLAYLIST_QUERY " WHERE p.id = ?";
constexpr std::string_view kList = LARKSPIN_PLAYLIST_QUERY " ORDER BY p.position ASC, p.updated_at DESC";
#undef LARKSPIN_PLAYLIST_QUERY

constexpr std::string_view kContaining =
    "SELECT pt.playlist_id FROM playlist_track pt JOIN playlist p ON p.id = pt.playlist_id"
    " WHERE pt.track_id = ? AND p.is_smart = 0";
constexpr std::string_view kName = "SELECT name FROM playlist WHERE id = ?";
constexpr std::string_view kCreate =
    "INSERT INTO playlist (name, description, color_id, color_mode, icon_id, is_smart, position, created_at,"
    " updated_at) VALUES (?, ?, ?, ?, ?, 0, 0, ?, ?)";
constexpr std::string_view kLastPosition = "SELECT MAX(position) FROM playlist_track WHERE playlist_id = ?";
constexpr std::string_view kAppend =
    "INSERT OR IGNORE INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (?, ?, ?, ?)";
constexpr std::string_view kPlaylistsTouch = "UPDATE playlist SET updated_at = ? WHERE id = ?";

}  // namespace

tl::expected<Playlist, CoreError> Playlist::from_row(const db::SqliteStatement& row) {
    return lift(repository::read_row_defaulting<Playlist>(row, "profile_id"));
}

Result<std::optional<Playlist>> PlaylistRepository::get(std::int64_t id) const {
    auto rows = lift(pool_.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<Playlist>, DatabaseError> {
        auto stmt = conn.bound(kGet, id);
        if (!stmt) return tl::unexpected(stmt.error());
        return repository::read_rows_defaulting<Playlist>(**stmt, "profile_id");
    }));
    if (!rows) return tl::unexpected(rows.error());
    if (rows->empty()) return std::nullopt;
    return std::move(rows->front());
}

Result<std::vector<Playlist>> PlaylistRepository::list() const {
    return lift(pool_.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::vector<Playlist>, DatabaseError> {
        auto stmt = conn.bound(kList);
        if (!stmt) return tl::unexpected(stmt.error());
        return repository::read_rows_defaulting<Playlist>(**stmt, "profile_id");
    }));
}

Result<std::vector<std::int64_t>> PlaylistRepository::containing_track(std::int64_t track_id) const {
    return lift(pool_.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<std::int64_t>, DatabaseError> {
        auto stmt = conn.bound(kContaining, track_id);
        if (!stmt) return tl::unexpected(stmt.error());
        std::vector<std::int64_t> ids;
        if (auto read = db::append_int64_column(**stmt, ids); !read) return tl::unexpected(read.error());
        return ids;
    }));
}

Result<std::optional<std::string>> PlaylistRepository::name(std::int64_t id) const {
    return lift(pool_.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
        auto stmt = conn.bound(kName, id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return std::nullopt;
        return (*stmt)->column_text(0);
    }));
}

namespace playlist_repo {

tl::expected<std::int64_t, DatabaseError> create(db::SqliteConnection& conn, const NewPlaylist& playlist) {
    auto stmt = conn.bound(kCreate, playlist.name, playlist.description, playlist.color_id, playlist.color_mode,
                      playlist.icon_id, playlist.now, playlist.now);
    if (!stmt) return tl::unexpected(stmt.error());
    if (auto r = (*stmt)->run(); !r) return tl::unexpected(r.error());
    return conn.last_insert_rowid();
}

tl::expected<std::uint32_t, DatabaseError> append_tracks(db::SqliteConnection& conn, std::int64_t playlist_id,
                                                        std::span<const std::int64_t> track_ids, std::int64_t now) {
    if (track_ids.empty()) return 0u;
    std::int64_t next = 0;
    {
        auto stmt = conn.bound(kLastPosition, playlist_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (*row && !(*stmt)->column_is_null(0)) next = (*stmt)->column_int64(0) + 1;
    }
    std::uint32_t added = 0;
    for (const std::int64_t track_id : track_ids) {
        auto stmt = conn.bound(kAppend, playlist_id, track_id, next, now);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto r = (*stmt)->run(); !r) return tl::unexpected(r.error());
        if (conn.changes() != 0) {
            ++added;
            ++next;
        }
    }
    auto touch = conn.bound(kPlaylistsTouch, now, playlist_id);
    if (!touch) return tl::unexpected(touch.error());
    if (auto r = (*touch)->run(); !r) return tl::unexpected(r.error());
    return added;
}

}  // namespace playlist_repo

}  // namespace larkspin
