/*
 * Refreshes the covers of a folder's albums from images on network shares in three phases. The
 * first reads the candidate rows and the recorded listing entries, the second reduces the rows to
 * one plan per album and reads the images whose entry differs, and the third writes all results in
 * one transaction. Each pending cover carries the artwork id found in the first phase, so the last
 * phase can tell whether the album changed in between.
 */
#include "app/scan/network_covers.hpp"

#include <map>
#include <tuple>
#include <optional>
#include <set>
#include <vector>

#include "app/netlib/live_source.hpp"
#include "app/preferences/offline.hpp"
#include "app/scan/share_walk.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/db/write_lock.hpp"
#include "core/scanner/upserts/folder_covers.hpp"

namespace larkspin::netlib_scan {
namespace {

using scanner::folder_covers::AlbumCoverCandidate;
using scanner::folder_covers::FolderCoverOutcome;

// The folder only selects the albums: a seen row belongs to the album as a whole, so an album
// spread over two folders shares one row between them.
constexpr std::string_view kSeenRowsSql =
    "SELECT album_id, file_name, file_size, file_modified FROM network_cover_seen WHERE album_id IN "
    "(SELECT DISTINCT album_id FROM track WHERE folder_id = ? AND album_id IS NOT NULL)";
constexpr std::string_view kRecordSeenSql =
    "INSERT INTO network_cover_seen (album_id, file_name, file_size, file_modified) VALUES (?, ?, ?, ?) "
    "ON CONFLICT(album_id) DO UPDATE SET file_name = excluded.file_name, file_size = excluded.file_size, "
    "file_modified = excluded.file_modified";
constexpr std::string_view kAlbumArtworkSql = "SELECT artwork_id FROM album WHERE id = ?";

// The source and folder decide which of an album's tracks supplies the cover, and the track's URI
// is what the sidecar lookup and the image read start from. The remaining fields hold the album's
// artwork as it was when the rows were read.
struct CoverPlan {
    std::optional<std::int64_t> artwork_id;
    std::string source_id;
    std::string folder;
    std::string track_uri;
    std::optional<std::string> hash;
    std::optional<std::string> artwork_source;
};

// An image already read and waiting for the write. The sidecar is the listing entry that led to
// the read; it is stored with the result so that a later scan compares against the same entry.
struct PendingCover {
    std::int64_t album_id = 0;
    std::optional<std::int64_t> expected_artwork_id;
    std::optional<std::string> hash;
    CoverFile sidecar;
    scanner::ArtworkInput image;
};

struct CoverPlans {
    std::map<std::int64_t, CoverPlan> plans;
    std::set<std::int64_t> local;  // albums with a track that is not on a share
};

// One plan per album, from its track whose (source, folder) sorts first, so an
// album spread over folders always takes the same folder's cover.
CoverPlans plan_covers(const std::vector<AlbumCoverCandidate>& rows) {
    CoverPlans out;
    for (const auto& row : rows) {
        if (!netlib_uri::is_network_uri(row.file_path)) {
            out.local.insert(row.album_id);
            continue;
        }
        const auto parsed = netlib_uri::parse(row.file_path);
        // A network path that does not parse gives no plan, and does not mark the album as local
        // either.
        if (!parsed) continue;
        CoverPlan candidate{row.artwork_id,     std::string(parsed->source_id),
                            std::string(netlib_uri::parent(parsed->path)), row.file_path,
                            row.hash,           row.artwork_source};
        // The candidate is passed as an lvalue and therefore copied, so its strings are still
        // intact for the comparison below when the album already has a plan.
        auto [at, created] = out.plans.try_emplace(row.album_id, candidate);
        if (created) continue;
        CoverPlan& plan = at->second;
        // The source is compared first, then the folder: with the same source, "Album/CD1"
        // replaces a plan for "Album/CD2" whichever row comes first. Only the location moves over;
        // the artwork fields stay those of the album's first network row.
        if (std::tie(candidate.source_id, candidate.folder) < std::tie(plan.source_id, plan.folder)) {
            plan.source_id = std::move(candidate.source_id);
            plan.folder = std::move(candidate.folder);
            plan.track_uri = std::move(candidate.track_uri);
        }
    }
    return out;
}

// A seen cover by column name: a name, size or time of another type fails the
// pass instead of comparing the sidecar with a size or time of 0.
struct SeenCoverRow {
    std::int64_t album_id = 0;
    std::string file_name;
    std::int64_t file_size = 0;
    std::int64_t file_modified = 0;
};
constexpr auto describe(wire::Tag<SeenCoverRow>) {
    using R = SeenCoverRow;
    return wire::record<R>("SeenCoverRow", wire::field("album_id", &R::album_id),
                           wire::field("file_name", &R::file_name), wire::field("file_size", &R::file_size),
                           wire::field("file_modified", &R::file_modified));
}

tl::expected<std::map<std::int64_t, CoverFile>, std::string> read_seen(db::SqliteConnection& conn,
                                                                       std::int64_t folder_id) {
    auto statement = conn.bound(kSeenRowsSql, folder_id);
    if (!statement) return tl::unexpected(statement.error().message);
    std::map<std::int64_t, CoverFile> seen;
    auto read = db::each_row<SeenCoverRow>(**statement, [&](SeenCoverRow&& row) {
        // The size is stored as a signed integer and cast back here, the reverse of the cast made
        // when it is recorded.
        seen[row.album_id] =
            CoverFile{std::move(row.file_name), static_cast<std::uint64_t>(row.file_size), row.file_modified};
    });
    if (!read) return tl::unexpected(read.error().message);
    return seen;
}

bool reading_must_stop(const NetworkWalk& walk, const TaskHandle* task) {
    if (task != nullptr && task->is_cancelled()) return true;
    if (offline::is_offline()) return true;
    // Taken once, so both comparisons judge the same state even if it changes meanwhile.
    const auto state = walk.source->state();
    return state == netlib::SourceState::Unreachable || state == netlib::SourceState::AuthFailed;
}

// The folder's cover through the walk's memo: each folder is read once per walk,
// however many albums (and extracted tracks) it serves.
std::optional<scanner::ArtworkInput> read_cover(NetworkWalk& walk, const std::string& track_uri,
                                                const std::filesystem::path& artwork_folder) {
    const auto found = netlib::folder_memo::get_or_compute(walk.cover_memo, track_uri, [&](std::string_view folder) {
        return folder_memo_cover(walk, folder, artwork_folder);
    });
    if (!found) return std::nullopt;
    return scanner::ArtworkInput{found->hash, found->format, scanner::ArtworkSource::Folder};
}

// Tells whether the album still has the artwork id the plan was made from, read inside the write
// transaction. An album without artwork matches an expected id that is empty; an album whose row
// is gone does not match.
tl::expected<bool, std::string> still_expected(db::SqliteConnection& conn, std::int64_t album_id,
                                               std::optional<std::int64_t> expected) {
    auto statement = conn.bound(kAlbumArtworkSql, album_id);
    if (!statement) return tl::unexpected(statement.error().message);
    auto row = (*statement)->step();
    if (!row) return tl::unexpected(row.error().message);
    if (!*row) return false;
    const std::optional<std::int64_t> now =
        (*statement)->column_is_null(0) ? std::nullopt : std::optional<std::int64_t>((*statement)->column_int64(0));
    return now == expected;
}

tl::expected<std::uint32_t, std::string> write_covers(db::Pool& pool, const std::vector<PendingCover>& pending) {
    auto tx = write_lock::begin_write(pool, "album");
    if (!tx) return tl::unexpected(tx.error().message);
    std::uint32_t count = 0;
    for (const auto& cover : pending) {
        auto outcome = scanner::folder_covers::refresh_album_cover(**tx, cover.album_id, cover.expected_artwork_id,
                                                                   cover.hash, cover.image);
        if (!outcome) return tl::unexpected(outcome.error().message);
        bool record = false;
        if (*outcome == FolderCoverOutcome::Refreshed) {
            ++count;
            record = true;
        } else if (*outcome == FolderCoverOutcome::Unchanged) {
            // An unchanged outcome alone does not show that the album still has the planned
            // artwork, so the id is read again before the sidecar is recorded.
            auto same = still_expected(**tx, cover.album_id, cover.expected_artwork_id);
            if (!same) return tl::unexpected(same.error());
            record = *same;
        }
        // A cover changed by somebody else meanwhile is not recorded, so the next
        // scan looks again.
        if (!record) continue;
        if (auto seen = (*tx)->execute(kRecordSeenSql, cover.album_id, cover.sidecar.name,
                                       static_cast<std::int64_t>(cover.sidecar.size), cover.sidecar.modified_ms);
            !seen)
            return tl::unexpected(seen.error().message);
    }
    if (auto done = tx->commit(); !done) return tl::unexpected(done.error().message);
    return count;
}

}  // namespace

tl::expected<std::uint32_t, std::string> scan_source_folder(const std::filesystem::path& artwork_folder,
                                                            std::int64_t folder_id, db::Pool& pool,
                                                            const std::shared_ptr<NetworkWalk>& walk,
                                                            const TaskHandle* task, bool force) {
    std::vector<AlbumCoverCandidate> rows;
    std::map<std::int64_t, CoverFile> seen;
    {
        // The connection lives only in this block, so it is not held during the slow reads from
        // the share.
        auto conn = pool.acquire();
        if (!conn) return tl::unexpected(conn.error().message);
        auto read = scanner::folder_covers::album_cover_candidates(**conn, folder_id);
        if (!read) return tl::unexpected(read.error().message);
        rows = std::move(*read);
        auto seen_rows = read_seen(**conn, folder_id);
        if (!seen_rows) return tl::unexpected(seen_rows.error());
        seen = std::move(*seen_rows);
    }
    const CoverPlans planned = plan_covers(rows);

    std::vector<PendingCover> pending;
    for (const auto& [album_id, plan] : planned.plans) {
        // Tested only now because a local track's row may come after the network row that created
        // the plan.
        if (planned.local.contains(album_id)) continue;
        // An album with no artwork source goes on; one whose cover has a source other than
        // "folder" keeps it.
        if (plan.artwork_source && *plan.artwork_source != "folder") continue;
        const auto sidecar = track_folder_cover(*walk, plan.track_uri);
        if (!sidecar) continue;
        const auto last = seen.find(album_id);
        // An album without artwork is read even if its listing entry equals the recorded one,
        // since the record alone does not give it a cover.
        if (!force && plan.artwork_id && last != seen.end() && last->second == *sidecar) continue;
        // Asked only once a read is really due, so albums skipped above do not depend on the
        // source's state. Leaving the loop instead of the function lets the covers already read
        // reach the write.
        if (reading_must_stop(*walk, task)) break;
        // The read runs as a blocking task; one that throws did not complete.
        auto read = base::run_blocking_task([&] { return read_cover(*walk, plan.track_uri, artwork_folder); });
        if (!read) return tl::unexpected("network cover read join: " + read.error());
        auto& image = *read;
        // Without an image nothing becomes pending and nothing is recorded, so the next scan tries
        // this album again.
        if (!image) continue;
        pending.push_back({album_id, plan.artwork_id, plan.hash, *sidecar, std::move(*image)});
    }
    // With nothing to write, the write transaction is not opened at all.
    if (pending.empty()) return 0u;
    return write_covers(pool, pending);
}

}  // namespace larkspin::netlib_scan
