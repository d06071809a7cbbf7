/*
 * Reads and replaces the user's own biography and similar-artist list of one artist in the active
 * profile's database. Reading collects the biography and the list rows through one connection,
 * then turns the hashes of each row into a picture path. Writing cleans both inputs first and
 * then, in one write transaction, sets the biography and rebuilds the list, so a failing statement
 * leaves the earlier overrides in place. An entry's index in the list is its stored position,
 * which the reading query sorts by.
 */
#include "app/library/artists/artist_overrides.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/state/app_state.hpp"
#include "core/artwork/existing_path.hpp"
#include "core/canonical/names.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"

namespace larkspin::library::artist_overrides {

namespace {

// The two LEFT JOINs keep an entry whose artist has no cached metadata or no artwork, with nulls
// in those columns; inner joins would drop it from the list. The "app." prefix names a second
// schema, which must be attached to the connection used.
constexpr std::string_view kCustomSimilarList =
    "SELECT a.id, a.name, ma.picture_url, ma.picture_hash, aw.hash, aw.format\n"
    "FROM artist_similar_custom sc\n"
    "JOIN artist a ON a.id = sc.similar_artist_id\n"
    "LEFT JOIN app.metadata_artist ma ON ma.deezer_id = a.deezer_id\n"
    "LEFT JOIN artwork aw ON aw.id = a.artwork_id\n"
    "WHERE sc.artist_id = ?\n"
    "ORDER BY sc.position";

}  // namespace

tl::expected<std::vector<CustomSimilarRow>, DatabaseError> read_custom_similar(db::SqliteConnection& conn,
                                                                               std::int64_t artist_id) {
    auto stmt = conn.bound(kCustomSimilarList, artist_id);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::read_rows<CustomSimilarRow>(**stmt);
}

namespace {

struct OverrideReads {
    std::optional<std::string> custom_bio;
    std::vector<CustomSimilarRow> similar;
};

// A missing artist row and a null custom_bio both leave the biography unset, so an unknown artist
// is no error here. The inner block lets go of the first statement before the second query starts.
tl::expected<OverrideReads, DatabaseError> read_overrides(db::SqliteConnection& conn, std::int64_t artist_id) {
    OverrideReads reads;
    {
        auto stmt = conn.bound("SELECT custom_bio FROM artist WHERE id = ?", artist_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (*row) {
            auto bio = db::column<std::optional<std::string>>(**stmt, "custom_bio");
            if (!bio) return tl::unexpected(bio.error());
            reads.custom_bio = std::move(*bio);
        }
    }
    auto rows = read_custom_similar(conn, artist_id);
    if (!rows) return tl::unexpected(rows.error());
    reads.similar = std::move(*rows);
    return reads;
}

// Drops the artist itself and repeats, keeping the first of each: for artist 7, the ids 3, 7, 3, 9
// become 3, 9. The limit counts kept ids, so dropped ones use up no places. An absent list gives
// an empty one.
std::vector<std::int64_t> kept_similar_ids(std::int64_t artist_id, const std::optional<std::vector<std::int64_t>>& ids) {
    std::vector<std::int64_t> kept;
    if (!ids) return kept;
    for (const auto id : *ids) {
        if (kept.size() == kMaxSimilarArtists) break;
        if (id != artist_id && std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(id);
    }
    return kept;
}

}  // namespace

tl::expected<ArtistOverrides, AppError> get_artist_overrides(const AppState& state, std::int64_t artist_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_folder = state.paths().profile_artwork_dir(profile_id);
    const auto& metadata_folder = state.paths().metadata_artwork_dir();

    // Only the database reads run inside the callback; the picture paths are worked out after it
    // has returned.
    auto reads = leased->with_connection([&](db::SqliteConnection& conn) { return read_overrides(conn, artist_id); });
    if (!reads) return tl::unexpected(AppError(std::move(reads.error())));
    ArtistOverrides out;
    out.custom_bio = std::move(reads->custom_bio);
    out.similar.reserve(reads->similar.size());
    for (auto& row : reads->similar) {
        auto path = artwork::existing_path_or_jpg(artwork_folder, row.hash, row.format, metadata_folder, row.picture_hash);
        out.similar.push_back(
            ArtistOverride{row.id, std::move(row.name), std::move(row.picture_url), std::move(path)});
    }
    return out;
}

tl::expected<void, AppError> set_artist_metadata_overrides(const AppState& state, std::int64_t artist_id,
                                                           const std::optional<std::string>& bio,
                                                           const std::optional<std::vector<std::int64_t>>& similar_ids) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    // Stays unset for an absent or all-blank text, and the UPDATE below then stores null, which
    // clears an earlier biography.
    std::optional<std::string> custom_bio;
    if (bio) {
        const auto trimmed = canonical::trim(*bio);
        if (!trimmed.empty()) custom_bio = std::string(trimmed);
    }
    const auto similar = kept_similar_ids(artist_id, similar_ids);

    // Everything from here to the commit is one unit: each early return drops the transaction
    // uncommitted, which undoes the statements already run.
    auto txn = state::profile_setting_write_lock(**leased);
    if (!txn) return tl::unexpected(std::move(txn.error()));
    auto& conn = **txn;
    if (auto done = conn.execute("UPDATE artist SET custom_bio = ? WHERE id = ?", custom_bio, artist_id); !done)
        return tl::unexpected(AppError(std::move(done.error())));
    // The whole old list goes before the new one is inserted, so positions can start again at 0.
    // With an empty or absent list, this delete alone clears the stored entries.
    if (auto done = conn.execute("DELETE FROM artist_similar_custom WHERE artist_id = ?", artist_id); !done)
        return tl::unexpected(AppError(std::move(done.error())));
    for (std::size_t position = 0; position < similar.size(); ++position) {
        auto done = conn.execute(
            "INSERT INTO artist_similar_custom (artist_id, similar_artist_id, position)\nVALUES (?, ?, ?)", artist_id,
            similar[position], static_cast<std::int64_t>(position));
        if (!done) return tl::unexpected(AppError(std::move(done.error())));
    }
    if (auto done = txn->commit(); !done) return tl::unexpected(AppError(std::move(done.error())));
    return {};
}

}  // namespace larkspin::library::artist_overrides
