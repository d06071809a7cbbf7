/*
 * Reads one playlist's cover flags by id on the caller's connection, keeping a missing playlist
 * (none) apart from a database or decoding failure (an error).
 */
#include "core/repository/playlist_cover_flags.hpp"

#include <string_view>

#include "core/db/row.hpp"

namespace larkspin {

tl::expected<PlaylistCoverFlags, DatabaseError> PlaylistCoverFlags::from_row(const db::SqliteStatement& row) {
    return db::read_row<PlaylistCoverFlags>(row);
}

namespace repository {

namespace {
constexpr std::string_view kPlaylistCoverFlagsSql =
    "SELECT is_smart, smart_rules, cover_is_auto FROM playlist WHERE id = ?";
}  // namespace

tl::expected<std::optional<PlaylistCoverFlags>, DatabaseError> playlist_cover_flags(db::SqliteConnection& conn,
                                                                                    std::int64_t playlist_id) {
    auto stmt = conn.prepare(kPlaylistCoverFlagsSql);
    if (!stmt) return tl::unexpected(stmt.error());
    if (auto bound = stmt->bind_all(playlist_id); !bound) return tl::unexpected(bound.error());
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    // A successful step that yields no row means the id is unknown, which is no error.
    if (!*row) return std::nullopt;
    // Decoding reads the row the statement stands on, so it must follow the step.
    auto flags = PlaylistCoverFlags::from_row(*stmt);
    if (!flags) return tl::unexpected(flags.error());
    return *flags;
}

}  // namespace repository

}  // namespace larkspin
