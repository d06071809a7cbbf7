/*
 * Maps files to library track ids through one pooled connection, with one query per file, and
 * gives up at the first file without an id, so a caller gets either a full list or none.
 */
#include "app/external_playback/library_lookup.hpp"

#include <string_view>

#include "core/db/pool.hpp"
#include "core/scanner/extract/local_file.hpp"

namespace larkspin::external_playback {
namespace {

constexpr std::string_view kLookupTrackByPath =
    "SELECT id FROM track WHERE file_path = ? AND is_available = 1 LIMIT 1";

std::optional<std::int64_t> lookup_track_id(db::SqliteConnection& conn, const std::filesystem::path& file) {
    auto stmt = conn.bound(kLookupTrackByPath, scanner::extract::path_text(file));
    if (!stmt) return std::nullopt;
    auto row = (*stmt)->step();
    // The first test catches a failed step, the second a query that found no row.
    if (!row || !*row) return std::nullopt;
    return (*stmt)->column_int64(0);
}

}  // namespace

std::optional<std::vector<std::int64_t>> library_track_for_path(db::Pool& pool,
                                                                const std::vector<std::filesystem::path>& files) {
    // The connection is taken before the list is looked at, so a failed acquire answers none even
    // for an empty list.
    auto conn = pool.acquire();
    if (!conn) return std::nullopt;
    std::vector<std::int64_t> ids;
    ids.reserve(files.size());
    for (const auto& file : files) {
        const auto id = lookup_track_id(**conn, file);
        if (!id) return std::nullopt;
        ids.push_back(*id);
    }
    return ids;
}

}  // namespace larkspin::external_playback
