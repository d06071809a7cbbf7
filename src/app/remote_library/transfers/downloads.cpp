/*
 * Fetches server tracks into files and keeps one table row per track that says where each file
 * lies. download_track first looks for a usable copy, claims the track, looks again, then lets
 * fetch_checked transfer to a partial file, compare digests and move it into place; the row is
 * written last. File and row can drift apart, so the lookups test the file and the removals delete
 * it before its row. The listing and the totals go by the rows alone. Connections are taken from
 * the pool for short steps and not kept during a transfer.
 */
#include "app/remote_library/transfers/downloads.hpp"

#include <algorithm>
#include <system_error>

#include "app/preferences/offline.hpp"
#include "app/remote_library/transfers/fetch_to_file.hpp"
#include "app/remote_library/transfers/file_names.hpp"
#include "app/remote_library/transfers/in_flight.hpp"
#include "app/remote_library/transfers/stream_url.hpp"
#include "app/state/app_state.hpp"
#include "core/base/atomic_write.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::remote_library::transfers {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFindDownload =
    "SELECT remote_track_id, path, full_hash, size, downloaded_at\n"
    "           FROM remote_track_download WHERE remote_track_id = ?";
constexpr std::string_view kDownloadPath = "SELECT path FROM remote_track_download WHERE remote_track_id = ?";
constexpr std::string_view kDeleteDownload = "DELETE FROM remote_track_download WHERE remote_track_id = ?";
constexpr std::string_view kAllDownloadIds = "SELECT remote_track_id FROM remote_track_download";
constexpr std::string_view kListDownloads =
    "SELECT remote_track_id, path, full_hash, size, downloaded_at FROM remote_track_download "
    "ORDER BY downloaded_at DESC";
// SUM over no rows is NULL, which would fail the integer read; COALESCE makes an empty table read
// as 0 bytes and 0 tracks.
constexpr std::string_view kDownloadTotals =
    "SELECT COALESCE(SUM(size), 0) AS bytes, COUNT(*) AS tracks FROM remote_track_download";
constexpr std::string_view kTrackSuffix = "SELECT suffix FROM remote_track WHERE remote_id = ?";
constexpr std::string_view kMirroredDigest = "SELECT full_hash FROM remote_track WHERE remote_id = ?";
// An old row may still be there when a track is fetched again, because find_download leaves the
// row of a vanished file in place. The conflict clause then replaces all its values.
constexpr std::string_view kUpsertDownload =
    "INSERT INTO remote_track_download\n"
    "             (remote_track_id, path, full_hash, size, downloaded_at)\n"
    "         VALUES (?, ?, ?, ?, ?)\n"
    "         ON CONFLICT(remote_track_id) DO UPDATE SET\n"
    "             path = excluded.path,\n"
    "             full_hash = excluded.full_hash,\n"
    "             size = excluded.size,\n"
    "             downloaded_at = excluded.downloaded_at";
constexpr std::size_t kDigestChars = 64;

bool is_regular_file(const std::string& path) {
    std::error_code ec;
    // The error_code form reports a failed query as false instead of throwing, so a path that
    // cannot be examined counts as having no file.
    return fs::is_regular_file(path, ec);
}

// Without the clamp a stored -1 would turn into 18446744073709551615 in the unsigned result.
std::uint64_t not_negative(std::int64_t value) { return static_cast<std::uint64_t>(std::max<std::int64_t>(value, 0)); }

// A stored download as its columns hold it, read by name: a value of another
// type fails the read instead of being listed as an empty path or size 0.
struct DownloadRow {
    std::string remote_track_id;
    std::string path;
    std::string full_hash;
    std::int64_t size = 0;
    std::int64_t downloaded_at = 0;
};
constexpr auto describe(wire::Tag<DownloadRow>) {
    using R = DownloadRow;
    // Both queries read through this row, kFindDownload and kListDownloads, must keep returning
    // these column names.
    return wire::record<R>("DownloadRow", wire::field("remote_track_id", &R::remote_track_id),
                           wire::field("path", &R::path), wire::field("full_hash", &R::full_hash),
                           wire::field("size", &R::size), wire::field("downloaded_at", &R::downloaded_at));
}

// The totals, read by name as integers: a size stored as another type makes
// the sum a REAL, which fails the read instead of being cut to a whole number.
struct DownloadTotalsRow {
    std::int64_t bytes = 0;
    std::int64_t tracks = 0;
};
constexpr auto describe(wire::Tag<DownloadTotalsRow>) {
    using R = DownloadTotalsRow;
    return wire::record<R>("DownloadTotalsRow", wire::field("bytes", &R::bytes), wire::field("tracks", &R::tracks));
}

// One stored id: a NULL or a value of another type fails the clearing instead
// of being looked up as an empty id and counted as nothing to remove.
struct DownloadIdRow {
    std::string remote_track_id;
};
constexpr auto describe(wire::Tag<DownloadIdRow>) {
    return wire::record<DownloadIdRow>("DownloadIdRow",
                                       wire::field("remote_track_id", &DownloadIdRow::remote_track_id));
}

// Reads the row the statement stands on and does not step, so the caller must have stepped onto a
// row first.
tl::expected<RemoteDownload, AppError> download_of(const db::SqliteStatement& row) {
    auto read = db::read_row<DownloadRow>(row);
    if (!read) return tl::unexpected(AppError(std::move(read.error())));
    return RemoteDownload{std::move(read->remote_track_id), std::move(read->path), std::move(read->full_hash),
                          not_negative(read->size), read->downloaded_at};
}

std::string text_or_empty(db::SqliteConnection& conn, std::string_view sql, std::string_view key) {
    auto value = db::optional_text(conn, sql, key);
    // A failed query and an absent value both become an empty string, which suits only values the
    // caller can do without.
    return value && *value ? std::move(**value) : std::string();
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    // The error is dropped on purpose: this runs while another failure is being returned, and that
    // one is what the caller needs to see.
    fs::remove(path, ec);
}

// The mirror's digest of the track, when it holds one of the right length.
std::optional<std::string> mirrored_digest(db::SqliteConnection& conn, std::string_view track_id) {
    auto value = db::optional_text(conn, kMirroredDigest, track_id);
    // A failed read, an absent value and a digest of another length all give none, and
    // fetch_checked then skips the comparison.
    if (!value || !*value || (*value)->size() != kDigestChars) return std::nullopt;
    return std::move(**value);
}

// Steps 8 to 12 of a download: the transfer into the partial file, the digest
// check and the move onto the final name. Nothing of the partial survives a
// failure.
tl::expected<FetchedFile, AppError> fetch_checked(const framework::AppHandle& app, db::Pool& pool,
                                                  std::string_view track_id, const std::string& url,
                                                  const fs::path& final_path) {
    // The partial file sits in the same folder as the final one, so the later move does not cross
    // to another file system.
    const fs::path partial = final_path.parent_path() / in_flight_name(final_path.filename().string());
    auto fetched = fetch_to_file(app, track_id, url, partial, kDownloadProgressEvent);
    if (!fetched) {
        remove_quietly(partial);
        return fetched;
    }
    // Taken only now, after the transfer, so a slow download does not tie up a pooled connection.
    auto conn = pool.acquire();
    if (!conn) {
        remove_quietly(partial);
        return tl::unexpected(AppError(conn.error()));
    }
    // The digests are compared character by character, so both must use the same letter case to
    // match.
    if (const auto expected = mirrored_digest(**conn, track_id); expected && *expected != fetched->digest) {
        remove_quietly(partial);
        return tl::unexpected(AppError::other("download: hash mismatch for " + std::string(track_id)));
    }
    // The move comes after the comparison, so a file that failed it never appears under the final
    // name or replaces one already there.
    if (auto moved = atomic_write::replace(partial, final_path); !moved) {
        remove_quietly(partial);
        return tl::unexpected(AppError(moved.error()));
    }
    return fetched;
}

}  // namespace

tl::expected<std::optional<RemoteDownload>, AppError> find_download(db::SqliteConnection& conn,
                                                                    std::string_view track_id) {
    auto stmt = conn.bound(kFindDownload, track_id);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(AppError(row.error()));
    if (!*row) return std::optional<RemoteDownload>{};
    // The row is read before the file is tested, so a row with a wrongly typed column is an error
    // even when its file is gone.
    auto found = download_of(**stmt);
    if (!found) return tl::unexpected(std::move(found.error()));
    if (!is_regular_file(found->path)) return std::optional<RemoteDownload>{};
    return std::optional<RemoteDownload>(std::move(*found));
}

std::optional<fs::path> local_copy(db::SqliteConnection& conn, std::string_view track_id) {
    auto stored = db::optional_text(conn, kDownloadPath, track_id);
    if (!stored || !*stored) return std::nullopt;
    // Here a missing file also removes the row, unlike in find_download. The result of that delete
    // is ignored, since the answer is none either way.
    if (is_regular_file(**stored)) return fs::path(**stored);
    (void)conn.execute(kDeleteDownload, track_id);
    return std::nullopt;
}

tl::expected<bool, AppError> remove_download(db::SqliteConnection& conn, std::string_view track_id) {
    auto stored = db::optional_text(conn, kDownloadPath, track_id);
    if (!stored) return tl::unexpected(AppError(stored.error()));
    if (!*stored) return false;
    std::error_code ec;
    fs::remove(**stored, ec);
    // Any other failure stops before the row is deleted. The row is the only record of the path,
    // so keeping it lets a later call try again.
    if (ec && ec != std::errc::no_such_file_or_directory) return tl::unexpected(AppError(IoError::from(ec, **stored)));
    if (auto deleted = conn.execute(kDeleteDownload, track_id); !deleted) return tl::unexpected(AppError(deleted.error()));
    // True means a row was removed, even when its file had already gone.
    return true;
}

tl::expected<std::uint64_t, AppError> clear_downloads(db::SqliteConnection& conn) {
    // The ids are collected first and the block closes the statement, so no read of the table is
    // still open while remove_download deletes from it.
    std::vector<DownloadIdRow> ids;
    {
        auto stmt = conn.prepare(kAllDownloadIds);
        if (!stmt) return tl::unexpected(AppError(stmt.error()));
        auto read = db::read_rows<DownloadIdRow>(*stmt);
        if (!read) return tl::unexpected(AppError(read.error()));
        ids = std::move(*read);
    }
    std::uint64_t removed = 0;
    for (const auto& id : ids) {
        auto done = remove_download(conn, id.remote_track_id);
        // Downloads removed before the failure stay removed, and their count is not returned.
        if (!done) return tl::unexpected(std::move(done.error()));
        if (*done) ++removed;
    }
    return removed;
}

tl::expected<std::vector<RemoteDownload>, AppError> list_downloads(db::SqliteConnection& conn) {
    auto stmt = conn.prepare(kListDownloads);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    std::vector<RemoteDownload> out;
    for (;;) {
        auto row = stmt->step();
        if (!row) return tl::unexpected(AppError(row.error()));
        if (!*row) break;
        // One unreadable row fails the whole list instead of being left out. Files are not tested
        // here, so a row whose file has vanished is still listed.
        auto download = download_of(*stmt);
        if (!download) return tl::unexpected(std::move(download.error()));
        out.push_back(std::move(*download));
    }
    return out;
}

tl::expected<DownloadsInfo, AppError> downloads_info(db::SqliteConnection& conn) {
    auto stmt = conn.prepare(kDownloadTotals);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto row = stmt->step();
    if (!row) return tl::unexpected(AppError(row.error()));
    // An aggregate query without grouping gives one row even for an empty table, so this is only a
    // guard.
    if (!*row) return DownloadsInfo{};
    auto totals = db::read_row<DownloadTotalsRow>(*stmt);
    if (!totals) return tl::unexpected(AppError(std::move(totals.error())));
    return DownloadsInfo{not_negative(totals->bytes), not_negative(totals->tracks)};
}

tl::expected<RemoteDownload, AppError> download_track(const framework::AppHandle& app,
                                                      const remote::RemoteAccess& access, std::string_view track_id) {
    if (offline::is_offline()) return tl::unexpected(AppError::coded(ErrorCode::Offline, "offline"));
    if (!access.state) return tl::unexpected(AppError(AppError::NoActiveProfile{}));
    auto active = access.state->active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // The id and the pool are fixed here for the whole call: the folder, the ticket and the row
    // all belong to the profile that was active at the start.
    const std::int64_t profile_id = active->second;
    // This refers to what `active` points to, so `active` must stay in scope for as long as the
    // pool is used.
    db::Pool& pool = *active->first;
    // A connection is held only for each short step, never across the transfer.
    const auto usable_copy = [&]() -> tl::expected<std::optional<RemoteDownload>, AppError> {
        auto conn = pool.acquire();
        if (!conn) return tl::unexpected(AppError(conn.error()));
        return find_download(**conn, track_id);
    };

    // The first look comes before the claim, so a track that is already stored is answered without
    // needing a slot.
    auto existing = usable_copy();
    if (!existing) return tl::unexpected(std::move(existing.error()));
    if (*existing) return std::move(**existing);
    // The slot stays in scope until the function returns, past the move and the row write, so the
    // claim is not given up while either is still to come.
    auto slot = require_free_slot(in_flight::claim_in_flight(track_id));
    if (!slot) return tl::unexpected(std::move(slot.error()));
    // A transfer of the same track may have finished while this one waited.
    existing = usable_copy();
    if (!existing) return tl::unexpected(std::move(existing.error()));
    if (*existing) return std::move(**existing);

    std::string suffix;
    // The suffix only shapes the file name, so failing to get a connection or a value leaves it
    // empty and the download goes on.
    if (auto conn = pool.acquire()) suffix = text_or_empty(**conn, kTrackSuffix, track_id);
    const fs::path folder = access.state->paths().remote_downloads_dir(profile_id);
    std::error_code ec;
    // A folder that already exists is no error, so this needs no test beforehand.
    fs::create_directories(folder, ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec, folder.string())));
    auto url = stream_ticket_url(access, profile_id, track_id);
    if (!url) return tl::unexpected(std::move(url.error()));

    const fs::path final_path = folder / file_name_for(track_id, suffix);
    auto fetched = fetch_checked(app, pool, track_id, *url, final_path);
    if (!fetched) return tl::unexpected(std::move(fetched.error()));
    // The digest and size are those measured for the fetched file, not the mirror's, and the path
    // is the final one, since the partial name no longer exists.
    RemoteDownload download{std::string(track_id), final_path.string(), fetched->digest, fetched->size,
                            clock::now_ms()};
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    // Written only once the file is in place, so a new row never points at an unfinished transfer.
    // The size is cast because the column holds signed integers.
    if (auto stored = (*conn)->execute(kUpsertDownload, download.remote_track_id, download.path, download.full_hash,
                                       static_cast<std::int64_t>(download.size), download.downloaded_at);
        !stored)
        return tl::unexpected(AppError(stored.error()));
    return download;
}

}  // namespace larkspin::remote_library::transfers
