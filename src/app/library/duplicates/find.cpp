/*
 * Finds tracks with identical files in two stages: a query narrows the library to available tracks
 * that share a file size, then verify_by_content hashes those files in full and groups them by
 * hash. The candidate rows are all in memory before the first file is read, so no statement stays
 * open during the slow part.
 */
#include "app/library/duplicates/find.hpp"

#include <algorithm>
#include <map>

#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/extract/file_hash.hpp"

namespace larkspin::library::duplicates {

namespace {

constexpr std::string_view kDuplicatesLogTarget = "larkspin::library::duplicates";
// The availability test stands in both queries: inside, so that a missing file does not make a
// size count as shared; outside, so that a missing track of a shared size is not returned. The
// innermost ORDER BY puts artist names in position order before they are joined.
constexpr std::string_view kDuplicateCandidates =
    "SELECT t.id, t.title,"
    " (SELECT GROUP_CONCAT(name, ', ') FROM (SELECT ar.name FROM track_artist ta"
    " JOIN artist ar ON ar.id = ta.artist_id WHERE ta.track_id = t.id ORDER BY ta.position)) AS artist_name,"
    " al.title AS album_title, t.file_path, t.file_size, t.bitrate, t.sample_rate, t.duration_ms, t.added_at"
    " FROM track t LEFT JOIN album al ON al.id = t.album_id"
    " WHERE t.file_size IN (SELECT file_size FROM track WHERE is_available = 1 GROUP BY file_size"
    " HAVING COUNT(*) > 1) AND t.is_available = 1"
    " ORDER BY t.file_size, t.added_at ASC";

bool added_earlier(const DuplicateTrack& a, const DuplicateTrack& b) { return a.added_at < b.added_at; }

}  // namespace

std::vector<DuplicateGroup> verify_by_content(std::vector<DuplicateTrack> candidates) {
    std::map<std::string, std::vector<DuplicateTrack>> by_hash;
    for (auto& track : candidates) {
        // Skipped ahead of the hash, so a network path causes no warning.
        if (netlib_uri::is_network_uri(track.file_path)) continue;
        auto hash = scanner::extract::full_file_hash(track.file_path);
        if (!hash) {
            log::warn(kDuplicatesLogTarget, "dedup full-content hash failed; excluding track",
                      {{"track_id", track.id}, {"path", track.file_path}, {"error", hash.error().display()}});
            continue;
        }
        by_hash[*hash].push_back(std::move(track));
    }
    std::vector<DuplicateGroup> groups;
    for (auto& [hash, tracks] : by_hash) {
        // Equal size alone proves nothing: three files of one size with hashes A, A and B leave a
        // single group of two.
        if (tracks.size() < 2) continue;
        std::stable_sort(tracks.begin(), tracks.end(), added_earlier);
        groups.push_back(DuplicateGroup{hash, std::move(tracks)});
    }
    // Each group is already sorted and has at least two tracks, so front() exists and is its
    // oldest. Groups with equal times keep the map's hash order.
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return added_earlier(a.tracks.front(), b.tracks.front());
    });
    return groups;
}

tl::expected<std::vector<DuplicateGroup>, AppError> find_duplicates(const AppState& state) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto rows = (*leased)->with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::vector<DuplicateTrack>, DatabaseError> {
            auto stmt = conn.bound(kDuplicateCandidates);
            if (!stmt) return tl::unexpected(stmt.error());
            return db::read_rows<DuplicateTrack>(**stmt);
        });
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    // The content check runs as a blocking task; one that throws did not complete.
    auto verified = base::run_blocking_task([&] { return verify_by_content(std::move(*rows)); });
    if (!verified) return tl::unexpected(AppError::other("dedup verify task failed: " + verified.error()));
    return std::move(*verified);
}

}  // namespace larkspin::library::duplicates
