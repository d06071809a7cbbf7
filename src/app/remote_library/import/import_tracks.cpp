/*
 * Copies server tracks into a library folder and ties each copy to its server track, and lists the
 * folders that can receive them. An import takes each id through cheap database checks, then a
 * search for an identical local file, and downloads only when both leave the track open.
 * Downloaded files are collected first; one folder scan then indexes them together, and only after
 * it can they be linked, since a link needs the local id the scan creates. A problem with one
 * track becomes a skip in the report, while an unusable profile or folder, or a failed scan, fails
 * the whole call.
 */
#include "app/remote_library/import/import_tracks.hpp"

#include <system_error>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "app/preferences/offline.hpp"
#include "app/remote/full_digest.hpp"
#include "app/remote/import_names.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote_library/import/claims.hpp"
#include "app/remote_library/import/import_paths.hpp"
#include "app/remote_library/import/transfer_formats.hpp"
#include "app/remote_library/reconcile/full_hash_cache.hpp"
#include "app/remote_library/profile_rows.hpp"
#include "app/remote_library/reconcile/track_links.hpp"
#include "app/remote_library/transfers/fetch_to_file.hpp"
#include "app/remote_library/transfers/stream_url.hpp"
#include "app/scan/folder.hpp"
#include "app/state/app_state.hpp"
#include "core/base/strings.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/logging/log.hpp"

namespace larkspin::remote_library::import {

namespace {

constexpr std::string_view kImportLogTarget = "larkspin::remote_library::import";
constexpr std::string_view kImportProgressEvent = "remote:import-progress";
constexpr std::string_view kImportOfflineText = "offline";

constexpr std::string_view kImportFoldersQuery = "SELECT id, library_id, path FROM library_folder ORDER BY library_id, path";
constexpr std::string_view kImportFolderPathQuery = "SELECT path FROM library_folder WHERE id = ?";
constexpr std::string_view kImportLinkedQuery = "SELECT local_track_id FROM remote_track_link WHERE remote_track_id = ?";
// The column names must match the wire field names of ServerTrackRow, through which the row is
// read.
constexpr std::string_view kImportServerTrackQuery =
    "SELECT title, artist, album, track_no, disc_no, suffix, size, full_hash FROM remote_track WHERE remote_id = ?";
// Size is the cheap filter, so only files of exactly the server's size get hashed. Tracks that
// already have a link are excluded, so a twin search does not tie one local track to a second
// server track.
constexpr std::string_view kImportTwinQuery =
    "SELECT id, file_path, file_modified FROM track WHERE file_size = ? AND is_available = 1 "
    "AND id NOT IN (SELECT local_track_id FROM remote_track_link)";
// Looks the file up by its exact path text, so the string kept in WrittenFile must equal the one
// the scan stores.
constexpr std::string_view kImportNewTrackQuery = "SELECT id FROM track WHERE file_path = ? AND is_available = 1";

// Every column is optional, so a NULL reads as an absent value instead of failing the row; the
// import decides field by field what an absent value means.
struct ServerTrackRow {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::int64_t> track_no;
    std::optional<std::int64_t> disc_no;
    std::optional<std::string> suffix;
    std::optional<std::int64_t> size;
    std::optional<std::string> full_hash;
};
constexpr auto describe(wire::Tag<ServerTrackRow>) {
    using T = ServerTrackRow;
    return wire::record<T>("ServerTrackRow", wire::field("title", &T::title), wire::field("artist", &T::artist),
                           wire::field("album", &T::album), wire::field("track_no", &T::track_no),
                           wire::field("disc_no", &T::disc_no), wire::field("suffix", &T::suffix),
                           wire::field("size", &T::size), wire::field("full_hash", &T::full_hash));
}

// The size is not selected because it is the same for every candidate: the one the query was
// given.
struct TwinCandidate {
    std::int64_t id = 0;
    std::string file_path;
    std::int64_t file_modified = 0;
};
constexpr auto describe(wire::Tag<TwinCandidate>) {
    using T = TwinCandidate;
    return wire::record<T>("TwinCandidate", wire::field("id", &T::id), wire::field("file_path", &T::file_path),
                           wire::field("file_modified", &T::file_modified));
}

// The stored half of an ImportFolder. Whether the folder exists is not in the table and is read
// from disk for each listing.
struct ImportFolderRow {
    std::int64_t id = 0;
    std::int64_t library_id = 0;
    std::string path;
};
constexpr auto describe(wire::Tag<ImportFolderRow>) {
    using T = ImportFolderRow;
    return wire::record<T>("ImportFolderRow", wire::field("id", &T::id), wire::field("library_id", &T::library_id),
                           wire::field("path", &T::path));
}

struct LinkedLocalRow {
    std::int64_t local_track_id = 0;
};
constexpr auto describe(wire::Tag<LinkedLocalRow>) {
    return wire::record<LinkedLocalRow>("LinkedLocalRow",
                                        wire::field("local_track_id", &LinkedLocalRow::local_track_id));
}

struct FolderPathRow {
    std::string path;
};
constexpr auto describe(wire::Tag<FolderPathRow>) {
    return wire::record<FolderPathRow>("FolderPathRow", wire::field("path", &FolderPathRow::path));
}

struct IndexedTrackRow {
    std::int64_t id = 0;
};
constexpr auto describe(wire::Tag<IndexedTrackRow>) {
    return wire::record<IndexedTrackRow>("IndexedTrackRow", wire::field("id", &IndexedTrackRow::id));
}

// A download that sits on its final name but has no library row yet. It waits in this form for the
// scan, after which link_written turns it into an imported track or a skip.
struct WrittenFile {
    std::string remote_track_id;
    std::string path;
    std::string digest;
};

using TrackOutcome = std::variant<ImportSkip, WrittenFile>;

// The run's fixed inputs, taken once at its start.
struct ImportRun {
    // The three references are borrowed from import_tracks and must outlive the run; the pool
    // stays valid through the lease held there.
    const framework::AppHandle& app;
    const remote::RemoteAccess& access;
    db::Pool& pool;
    std::int64_t profile_id = 0;
    std::filesystem::path folder;
};

ImportSkip skip(std::string_view id, ImportSkipReason reason, std::optional<std::int64_t> local = std::nullopt) {
    return ImportSkip{std::string(id), reason, local};
}

// The error_code overload keeps a failed removal from throwing, and a file that is already gone is
// no error. Callers can therefore clean up without knowing how far the work got.
void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// The first unlinked library file with the server's size and digest, or none.
tl::expected<std::optional<std::pair<std::int64_t, std::string>>, AppError> find_twin(db::Pool& pool,
                                                                                       std::int64_t size,
                                                                                       std::string_view digest) {
    auto candidates = all_rows<TwinCandidate>(pool, kImportTwinQuery, size);
    if (!candidates) return tl::unexpected(std::move(candidates.error()));
    for (const auto& c : *candidates) {
        // The modification time goes along with the path and size to the hash cache. A candidate
        // that yields no hash is passed over below, while an error ends the search.
        auto hashed = hashing::cached_full_hash(pool, c.id, c.file_path, size, c.file_modified);
        if (!hashed) return tl::unexpected(std::move(hashed.error()));
        // Hex digests may differ in letter case, so "AB12" and "ab12" count as equal.
        if (*hashed && base::equals_ignore_ascii_case(**hashed, digest)) return std::make_pair(c.id, std::move(**hashed));
    }
    return std::nullopt;
}

// Downloads into a partial beside the reserved final name, checks the digest
// and moves the partial onto the name; nothing stays behind on any failure.
tl::expected<TrackOutcome, AppError> download_and_place(const ImportRun& run, std::string_view id,
                                                        const ServerTrackRow& row, std::string_view extension) {
    // Asked for before anything is created on disk, so a refused ticket leaves the folder
    // untouched.
    auto url = transfers::stream_ticket_url(run.access, run.profile_id, id);
    if (!url) return tl::unexpected(std::move(url.error()));
    // Files are laid out as artist, then album: artist "A" and album "B" give <folder>/A/B. Both
    // names come from the server and are sanitized before they become path parts.
    const auto album_folder = run.folder / remote::import::sanitize_file_name(row.artist.value_or(""), "Unknown Artist") /
                              remote::import::sanitize_file_name(row.album.value_or(""), "Unknown Album");
    std::error_code ec;
    std::filesystem::create_directories(album_folder, ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec, album_folder.string())));
    const std::string stem = remote::import::track_file_stem(row.track_no, row.disc_no, row.title.value_or(""));
    auto final_path = remote::import::unique_file(album_folder, stem, extension);
    if (!final_path) return tl::unexpected(std::move(final_path.error()));
    // The partial shares the album folder with the final name, so the later rename stays within
    // one directory and does not have to cross file systems.
    const auto partial = partial_path(album_folder, id);
    auto fetched = transfers::fetch_to_file(run.app, id, *url, partial, kImportProgressEvent);
    // Removes the reserved name as well as the partial; otherwise a failed attempt would leave
    // that name taken and the next one would get a different name.
    const auto drop_both = [&] {
        remove_quietly(partial);
        remove_quietly(*final_path);
    };
    if (!fetched) {
        drop_both();
        return tl::unexpected(std::move(fetched.error()));
    }
    // A track without a server digest is accepted as downloaded. A mismatch is returned as a skip
    // and not as an error, so the report can give the precise reason instead of a general failure.
    if (row.full_hash && !base::equals_ignore_ascii_case(*row.full_hash, fetched->digest)) {
        drop_both();
        return skip(id, ImportSkipReason::HashMismatch);
    }
    // The rename replaces whatever stands at the reserved name, so the final name receives the
    // complete file in one step.
    std::filesystem::rename(partial, *final_path, ec);
    if (ec) {
        drop_both();
        return tl::unexpected(AppError(IoError::from(ec, final_path->string())));
    }
    // The digest is the one computed from the download, so the link can be recorded even when the
    // server gave none.
    return WrittenFile{std::string(id), final_path->string(), std::move(fetched->digest)};
}

// Decides what happens to one id, cheapest check first. The link test precedes the server row, so
// a linked track is reported as such even if its server row is gone. A skip is a normal result
// here; the error side is for queries, hashing and transfers that fail.
tl::expected<TrackOutcome, AppError> import_one(const ImportRun& run, std::string_view id) {
    auto linked = first_row<LinkedLocalRow>(run.pool, kImportLinkedQuery, id);
    if (!linked) return tl::unexpected(std::move(linked.error()));
    // The outer expected tells whether the query ran, the inner optional whether it found a row;
    // both must be tested before the row is used.
    if (*linked) return skip(id, ImportSkipReason::AlreadyLinked, (*linked)->local_track_id);

    auto row = first_row<ServerTrackRow>(run.pool, kImportServerTrackQuery, id);
    if (!row) return tl::unexpected(std::move(row.error()));
    if (!*row) return skip(id, ImportSkipReason::UnknownTrack);
    const ServerTrackRow& track = **row;
    const std::string extension = remote::import::clean_extension(track.suffix);
    // Tested before the twin search, so a track in an unsupported format is skipped even if an
    // identical file is in the library.
    if (!is_transfer_extension(extension)) return skip(id, ImportSkipReason::UnsupportedFormat);

    // A digest of another length, or a size that is missing, zero or negative, rules out the
    // search and leads straight to the download. Any digest that is present is still compared with
    // the downloaded bytes there.
    const bool twin_searchable = track.full_hash && track.full_hash->size() == 64 && track.size && *track.size > 0;
    if (twin_searchable) {
        auto twin = find_twin(run.pool, *track.size, *track.full_hash);
        if (!twin) return tl::unexpected(std::move(twin.error()));
        if (*twin) {
            const auto& [twin_id, twin_digest] = **twin;
            // A link that cannot be recorded is only logged: the library does hold the file, so
            // downloading it again would just make a duplicate. The local track stays unlinked and
            // can be found as a twin by a later import.
            if (auto done = links::record_exact_link(run.pool, twin_id, id, twin_digest); !done)
                log::warn(kImportLogTarget, "import: linking a twin failed",
                          {{"track", std::string(id)}, {"err", done.error().to_string()}});
            return skip(id, ImportSkipReason::AlreadyHeld, twin_id);
        }
    }
    return download_and_place(run, id, track, extension);
}

// Links each placed file to its server track once the scan indexed it; the
// ones the scan passed over are removed.
tl::expected<void, AppError> link_written(const ImportRun& run, const std::vector<WrittenFile>& written,
                                          ImportReport& report) {
    for (const auto& file : written) {
        auto found = first_row<IndexedTrackRow>(run.pool, kImportNewTrackQuery, file.path);
        if (!found) return tl::unexpected(std::move(found.error()));
        if (!*found) {
            // Without a library row the file could not be reached through the library, so it is
            // taken off the disk and reported as not indexed.
            remove_quietly(file.path);
            report.skipped.push_back(skip(file.remote_track_id, ImportSkipReason::NotIndexed));
            continue;
        }
        const std::int64_t local_id = (*found)->id;
        // A failed link does not undo the import. The file is in place and indexed, so the track
        // is still reported as imported.
        if (auto done = links::record_exact_link(run.pool, local_id, file.remote_track_id, file.digest); !done)
            log::warn(kImportLogTarget, "import: link failed",
                      {{"track", file.remote_track_id}, {"err", done.error().to_string()}});
        report.imported.push_back({file.remote_track_id, local_id, file.path, file.digest});
    }
    return {};
}

// Any error, such as a missing path or denied access, reads as false instead of throwing.
bool is_directory(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

// Lists every readable folder row, including those not on disk at the moment, such as an unplugged
// drive; these carry exists = false so the caller can tell them apart.
tl::expected<std::vector<ImportFolder>, AppError> list_import_folders(const AppState& state) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto got = (*leased)->with_connection([](db::SqliteConnection& conn) -> tl::expected<std::vector<ImportFolder>, DatabaseError> {
        auto stmt = conn.cached(kImportFoldersQuery);
        if (!stmt) return tl::unexpected(stmt.error());
        std::vector<ImportFolder> out;
        for (;;) {
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            // The end of the rows is the only successful way out of the loop; a failed step
            // discards the folders gathered so far.
            if (!*row) return out;
            // A folder whose columns do not read (NULL, another type) is left
            // out of the list, not listed with a made-up id or path.
            auto folder = db::read_row<ImportFolderRow>(**stmt);
            if (!folder) continue;
            const bool exists = is_directory(folder->path);
            out.push_back({folder->id, folder->library_id, std::move(folder->path), exists});
        }
    });
    if (!got) return tl::unexpected(AppError(std::move(got.error())));
    return std::move(*got);
}

tl::expected<ImportReport, AppError> import_tracks(const framework::AppHandle& app, const AppState& state,
                                                   const remote::RemoteAccess& access,
                                                   std::span<const std::string> track_ids, std::int64_t folder_id) {
    // Checked before the profile is touched, so an offline call fails without any database work.
    if (offline::is_offline()) return tl::unexpected(AppError::other(std::string(kImportOfflineText)));
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // These names refer into the active profile result, which has to live to the end of the
    // function because it holds the lease on the pool used throughout.
    auto& [leased, profile_id] = *active;
    db::Pool& pool = *leased;
    auto stored = first_row<FolderPathRow>(pool, kImportFolderPathQuery, folder_id);
    if (!stored) return tl::unexpected(std::move(stored.error()));
    if (!*stored) return tl::unexpected(AppError::other(fmt::format("import: folder {} not found", folder_id)));
    const std::string& folder_path = (*stored)->path;
    // Must come before the downloads: creating the album folders would otherwise also create a
    // missing library folder, for example at the mount point of an absent drive.
    if (!is_directory(folder_path))
        return tl::unexpected(AppError::other(fmt::format("import: {} is not reachable", folder_path)));

    const ImportRun run{app, access, pool, profile_id, std::filesystem::path(folder_path)};
    ImportReport report;
    std::vector<WrittenFile> written;
    std::vector<ImportClaim> claims;  // held until the run ends, scan and links included
    for (const auto& id : track_ids) {
        // An id listed twice meets its own earlier claim, which is still held. For {"a", "a"} the
        // first is processed and the second is reported as failed.
        auto claim = claim_track(id);
        if (!claim) {
            report.skipped.push_back(skip(id, ImportSkipReason::Failed));
            continue;
        }
        // Moving the claim passes on the duty to release it, so the emptied local guard does not
        // free the id at the end of this iteration.
        claims.push_back(std::move(*claim));
        auto outcome = import_one(run, id);
        if (!outcome) {
            log::warn(kImportLogTarget, "import failed", {{"track", id}, {"err", outcome.error().to_string()}});
            report.skipped.push_back(skip(id, ImportSkipReason::Failed));
            // After a profile change the remaining ids are not tried. Files written before it
            // still go through the scan and the linking below.
            if (outcome.error().as<AppError::ProfileChanged>()) break;
            continue;
        }
        if (auto* skipped = std::get_if<ImportSkip>(&*outcome)) report.skipped.push_back(std::move(*skipped));
        else written.push_back(std::move(std::get<WrittenFile>(*outcome)));
    }
    // Skips, including twins linked on the spot, need no scan, so a run that downloaded nothing
    // ends here.
    if (written.empty()) return report;

    // One scan serves the whole batch and has to finish before link_written, which would otherwise
    // find no rows and delete the new files as not indexed.
    auto scanned = scan::folder::scan_folder_and_refresh(pool, state.paths().profile_artwork_dir(profile_id), folder_id,
                                                         &app, false);
    if (!scanned) return tl::unexpected(std::move(scanned.error()));
    if (auto linked = link_written(run, written, report); !linked) return tl::unexpected(std::move(linked.error()));
    return report;
}

}  // namespace larkspin::remote_library::import
