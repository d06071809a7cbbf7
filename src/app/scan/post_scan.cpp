#include "app/scan/post_scan.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/db/scan_page_cache.hpp"
#include "app/scan/network_covers.hpp"
#include "app/scan/parallel_each.hpp"
#include "app/scan/play_events.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "core/db/write_lock.hpp"
#include "core/logging/log.hpp"
#include "core/repository/albums.hpp"
#include "core/scanner/extract/artwork.hpp"
#include "core/scanner/upserts/album_artist.hpp"
#include "core/scanner/upserts/artist_images.hpp"
#include "core/scanner/upserts/folder_covers.hpp"

namespace larkspin::scan {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// The passes belong to the folder scan, whose records they join.
constexpr std::string_view kPostScanLogTarget = "larkspin_lib::commands::scan::folder";
// Album folders a worker looks at a time for a cover.
constexpr std::size_t kCoverFoldersPerTurn = 16;

std::uint64_t post_scan_ms_since(Clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

void warn_pass(std::string_view message, const std::string& error) {
    log::warn(kPostScanLogTarget, message, {{"err", error}});
}

struct AlbumEntry {
    fs::path directory;
    std::optional<std::int64_t> artwork_id;
    std::optional<std::string> hash;
    std::optional<std::string> artwork_source;
};

struct PlannedCover {
    std::int64_t album_id = 0;
    std::optional<std::int64_t> expected_artwork_id;
    std::optional<std::string> expected_hash;
    scanner::ArtworkInput image;
};

// Whether `file_path` names a file directly inside `directory` (the text of an
// entry's directory): then its directory is that one, and neither orders first.
bool directly_inside(std::string_view file_path, std::string_view directory) {
    if (directory.empty() || file_path.size() <= directory.size() + 1 || !file_path.starts_with(directory))
        return false;
    const std::string_view rest = file_path.substr(directory.size());
    if (directory.back() == '/') return rest.find('/') == std::string_view::npos;
    return rest.front() == '/' && rest.find('/', 1) == std::string_view::npos;
}

// Each album's directory is the smallest of its local tracks' directories, so an
// album spread over disc sub-folders is looked up in the album folder itself.
// Albums whose cover came from the tags, a service or the user are left out:
// the pass never replaces theirs. Takes the rows one at a time, as they are read.
void add_album_entry(std::unordered_map<std::int64_t, AlbumEntry>& entries,
                     scanner::folder_covers::AlbumCoverCandidate&& row) {
    if (row.artwork_source && *row.artwork_source != "folder") return;
    if (netlib_uri::is_network_uri(row.file_path)) return;
    // Most tracks of an album lie in one folder: those skip the path split.
    if (const auto found = entries.find(row.album_id);
        found != entries.end() && directly_inside(row.file_path, found->second.directory.native()))
        return;
    fs::path directory = fs::path(row.file_path).parent_path();
    if (directory.empty()) return;
    auto [entry, created] = entries.try_emplace(row.album_id);
    if (created) {
        entry->second =
            AlbumEntry{std::move(directory), row.artwork_id, std::move(row.hash), std::move(row.artwork_source)};
    } else if (directory < entry->second.directory) {
        entry->second.directory = std::move(directory);
    }
}

tl::expected<std::uint32_t, std::string> apply_covers(db::Pool& pool, const std::vector<PlannedCover>& plan) {
    auto tx = write_lock::begin_write(pool, "album");
    if (!tx) return tl::unexpected(tx.error().message);
    std::uint32_t count = 0;
    for (const auto& update : plan) {
        auto outcome = scanner::folder_covers::refresh_album_cover(**tx, update.album_id, update.expected_artwork_id,
                                                                   update.expected_hash, update.image);
        if (!outcome) return tl::unexpected(outcome.error().message);
        if (*outcome != scanner::folder_covers::FolderCoverOutcome::Refreshed) continue;
        ++count;
        // The network cover pass forgets which network cover file it saw here.
        if (auto forgot = (*tx)->execute("DELETE FROM network_cover_seen WHERE album_id = ?", update.album_id); !forgot)
            return tl::unexpected(forgot.error().message);
    }
    if (auto done = tx->commit(); !done) return tl::unexpected(done.error().message);
    return count;
}

tl::expected<std::uint32_t, std::string> reattach_plays(db::Pool& pool, const std::function<bool()>& keep_going) {
    auto count = reattach_orphaned_play_events(pool, keep_going);
    if (!count) return tl::unexpected(count.error().message);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(*count, UINT32_MAX));
}

}  // namespace

tl::expected<std::uint32_t, std::string> refresh_folder_covers(db::Pool& pool, std::int64_t folder_id,
                                                               const fs::path& artwork_folder,
                                                               const std::function<bool()>& keep_going) {
    // The albums are gathered while their tracks' rows are read, so the rows of
    // a large folder are never held all at once.
    std::unordered_map<std::int64_t, AlbumEntry> entries;
    {
        auto conn = pool.acquire();
        if (!conn) return tl::unexpected(conn.error().message);
        const db::ScanPageCache page_cache(**conn);
        auto read = scanner::folder_covers::each_album_cover_candidate(
            **conn, folder_id,
            [&entries](scanner::folder_covers::AlbumCoverCandidate&& row) { add_album_entry(entries, std::move(row)); });
        if (!read) return tl::unexpected(read.error().message);
    }

    // The file system is read once per distinct directory, on the scan's workers:
    // after a scan every album folder is listed here.
    std::map<fs::path, std::optional<scanner::ArtworkInput>> images;
    for (const auto& [album, entry] : entries) images.try_emplace(entry.directory);
    std::vector<std::pair<const fs::path, std::optional<scanner::ArtworkInput>>*> looked_at;
    looked_at.reserve(images.size());
    for (auto& entry : images) looked_at.push_back(&entry);
    // A search that throws fails this pass alone, not the scan.
    try {
        // A large cover takes a while to read and store: the stop is looked at
        // before each folder, not only before each turn.
        parallel_each(looked_at.size(), scan_parallelism(), kCoverFoldersPerTurn, keep_going, [&](std::size_t i) {
            if (keep_going && !keep_going()) return;
            looked_at[i]->second = scanner::artwork::find_folder_artwork(looked_at[i]->first, artwork_folder);
        });
    } catch (const std::exception& e) {
        return tl::unexpected(std::string("the folder cover search failed: ") + e.what());
    }

    std::vector<PlannedCover> plan;
    for (const auto& [album, entry] : entries) {
        const auto& image = images.at(entry.directory);
        // An album whose folder image already is its cover needs nothing, so a
        // rescan of unchanged folders takes no write lock.
        if (!image || (entry.hash && *entry.hash == image->hash)) continue;
        plan.push_back(PlannedCover{album, entry.artwork_id, entry.hash, *image});
    }
    if (plan.empty()) return 0u;
    return apply_covers(pool, plan);
}

PostScanResult run_post_scan_passes(const PostScanInput& input) {
    PostScanResult result;

    auto start = Clock::now();
    if (auto merged = scanner::album_artist::merge_implicit_compilations(input.pool); !merged)
        warn_pass("merge_implicit_compilations failed (non-fatal)", merged.error().to_string());
    result.compilations_ms = post_scan_ms_since(start);

    start = Clock::now();
    if (auto years = albums::refresh_album_years(input.pool, input.folder_id, input.touched_albums); !years)
        warn_pass("refresh_album_years failed (non-fatal)", years.error().to_string());
    result.years_ms = post_scan_ms_since(start);

    start = Clock::now();
    if (auto conn = input.pool.acquire(); !conn) {
        warn_pass("link_va_artist_image: acquire failed (non-fatal)", conn.error().message);
    } else if (auto linked = scanner::artist_images::link_va_artist_image(**conn, input.artwork_folder); !linked) {
        warn_pass("link_va_artist_image failed (non-fatal)", linked.error().message);
    }
    if (auto covers = refresh_folder_covers(input.pool, input.folder_id, input.artwork_folder, input.keep_going);
        covers) {
        result.refreshed_covers = *covers;
    } else {
        warn_pass("refresh_folder_covers failed (non-fatal)", covers.error());
    }
    result.covers_stopped = input.keep_going && !input.keep_going();
    if (input.network_covers) {
        if (auto covers = input.network_covers(); covers)
            result.refreshed_covers += *covers;
        else
            warn_pass(netlib_scan::kNetworkCoversFailed, covers.error());
    }
    result.covers_ms = post_scan_ms_since(start);

    start = Clock::now();
    auto plays = input.reattach_plays ? input.reattach_plays(input.pool) : reattach_plays(input.pool, input.keep_going);
    if (plays) {
        result.reattached_plays = *plays;
    } else {
        warn_pass("reattach_orphaned_play_events failed (non-fatal)", plays.error());
    }
    result.plays_ms = post_scan_ms_since(start);
    return result;
}

}  // namespace larkspin::scan
