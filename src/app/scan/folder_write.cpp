// The middle of a folder scan: the files to read are read on a few workers while
// this thread writes their results in list order, inside the write batches that
// give way to other writers of the profile database.
#include <algorithm>
#include <chrono>
#include <stop_token>

#include "app/scan/extraction_queue.hpp"
#include "app/scan/folder_scan.hpp"
#include "app/scan/name_missing.hpp"
#include "app/scan/parallel_each.hpp"
#include "app/scan/scan_events.hpp"
#include "app/scan/share_walk.hpp"
#include "app/scan/write.hpp"
#include "core/base/free_heap.hpp"
#include "core/base/program_stop.hpp"
#include "core/base/overloaded.hpp"
#include "core/scanner/extract/network_file.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/extract/derived_titles.hpp"
#include "core/scanner/extract/local_file.hpp"

namespace larkspin::scan::folder {
namespace {

using progress::BackfillKind;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kWriteExtractFailed = "extraction failed";
constexpr std::string_view kWriteExtractPanicked = "extraction panicked";
// The insert found the path taken, yet no row holds it inside the same transaction.
constexpr std::string_view kWriteRowVanished = "a track row of this path exists but could not be read";

std::uint64_t write_us_since(Clock::time_point began) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count());
}

// Results wait for the writer in list order; a few per worker keep the workers
// reading through a slow file or a commit (a result is a few kilobytes).
constexpr std::size_t kReadAheadPerWorker = 8;
constexpr std::size_t kShareExtractionParallelism = 4;
// A local folder's files are read on one worker per core, up to this many. The
// writer takes the results one at a time in list order, and it is what holds a
// scan back: with fifteen workers a first scan of 10,000 files kept fewer than
// two cores busy, writer included, the workers mostly waiting for room in the
// window. Each worker holds a heap of its own of about a megabyte meanwhile (a
// file's bytes, the tag reader's and the decoder's state: an AAC decoder alone
// takes half a megabyte), so the nine beyond six made that scan's peak 7 to 14
// MiB higher, and it was no faster.
constexpr std::size_t kMostLocalExtractionParallelism = 6;
// Each worker frees what it read a file with on its own heap, where the
// allocator keeps it for that heap's reuse; blocks that outlive their file (a
// cover waiting for its thumbnails, a folder's cached listing) sit between
// those freed ones and keep them resident. Over tens of thousands of files
// every heap grew so, and the scan's size with the folder's. Handing the free
// pages back every thousand files takes a few milliseconds.
constexpr std::uint64_t kFilesPerHeapRelease = 1000;
// The local folders whose covers the readers keep: well above the folders of
// the files being read at once (the workers' window), so a folder is looked
// at once while its files are read, and few enough that a library of 100,000
// folders keeps no more than a small one.
constexpr std::size_t kCoverFoldersKept = 256;

void write_hold_back_failed(FolderScan& scan, const std::string& path) {
    if (scan.needed(BackfillKind::Rg) && scan.rg_missing.contains(path)) scan.hold_back(BackfillKind::Rg);
    // A file without a stored row leaves no row short of what these passes fill:
    // once it can be read, it is read whole as a new file. Held back for it, the
    // passes had the next two scans read the whole folder again for one damaged
    // file of a first scan.
    if (scan.batches.pending_rows().contains(path))
        for (const BackfillKind kind :
             {BackfillKind::Genre, BackfillKind::Totals, BackfillKind::Artist, BackfillKind::Cover})
            if (scan.needed(kind)) scan.hold_back(kind);
    if (scan.suspect.contains(path)) scan.hold_back(BackfillKind::LegacyText);
    note_unwritten_for_markers(scan, path);
}

// Whether a stored text that looked misdecoded is gone from the new tags.
bool write_names_missing(FolderScan& scan, const std::string& path, const scanner::extract::ExtractedTrack& record) {
    const auto texts = scan.suspect.find(path);
    if (texts == scan.suspect.end()) return false;
    if (record.tags_unreadable) {
        scan.hold_back(BackfillKind::LegacyText);
        return false;
    }
    return name_missing_from_tags(texts->second, record);
}

// Writes a file the scan found no row for. Another scan of the same folder may
// have stored it since the rows were looked up: then the file is that row's.
tl::expected<std::optional<StoredRow>, DatabaseError> write_unknown(FolderScan& scan, const WriteContext& context,
                                                                    const std::filesystem::path& file,
                                                                    const scanner::extract::ExtractedTrack& record) {
    auto& conn = scan.batches.connection();
    auto added = write_new_file(conn, context, record);
    if (!added) return tl::unexpected(added.error());
    if (*added) {
        ++scan.summary.added;
        return std::optional<StoredRow>{};
    }
    auto row = read_stored_row(conn, scan.library_id, file);
    if (!row) return tl::unexpected(row.error());
    if (!*row) return tl::unexpected(DatabaseError{std::string(kWriteRowVanished)});
    return row;
}

tl::expected<void, DatabaseError> write_extracted(FolderScan& scan, const WriteContext& context,
                                                  const std::filesystem::path& file, const std::string& path,
                                                  const scanner::extract::ExtractedTrack& record) {
    if (scan.needed(BackfillKind::Tag) && !record.extra_tags) scan.hold_back(BackfillKind::Tag);
    scan.known.erase(path);
    auto& conn = scan.batches.connection();
    std::optional<StoredRow> stored;
    if (auto pending = scan.batches.pending_rows().extract(path); !pending.empty()) {
        stored = std::move(pending.mapped());
    } else {
        auto found = write_unknown(scan, context, file, record);
        if (!found) return tl::unexpected(found.error());
        if (!*found) return {};
        stored = std::move(*found);
    }
    const StoredRow& row = *stored;
    if (row.album_id) scan.touched_albums.insert(*row.album_id);
    const bool names_missing = write_names_missing(scan, path, record);
    const bool content_unchanged = row.file_modified == record.file_modified && row.file_hash == record.file_hash;
    const StoredTrack track{row.id, row.album_id, content_unchanged};
    if (content_unchanged && !names_missing) {
        if (auto done = write_unchanged_file(conn, context, track, record); !done) return done;
        scan.backfill_rewrote = true;
        ++scan.summary.skipped;
    } else {
        if (auto done = write_changed_file(conn, context, track, record); !done) return done;
        ++scan.summary.updated;
    }
    return {};
}

tl::expected<void, DatabaseError> write_outcome(FolderScan& scan, const WriteContext& context,
                                                ExtractionOutcome& outcome) {
    const std::uint64_t total = scan.listed_files;
    ++scan.processed;
    ++scan.extracted;
    if (scan.task) scan.task->set_progress(scan.processed, total);
    const std::string& path = scan.to_extract_text[outcome.index];
    const auto report = [&] { emit_progress(scan.app, scan.folder_id, scan.processed, total, scan.summary, path); };

    // Another writer changed this file's row during the scan: its version stays.
    if (scan.batches.changed_elsewhere().contains(path)) {
        note_unwritten_for_markers(scan, path);
        report();
        return {};
    }
    const auto failed = [&](std::string_view message, const std::string& error) {
        log::warn(kFolderLogTarget, message, {{"path", path}, {"error", error}});
        ++scan.summary.errors;
        write_hold_back_failed(scan, path);
    };
    tl::expected<void, DatabaseError> written;
    std::visit(Overloaded{[&](ExtractionOutcome::Failed& f) { failed(kWriteExtractFailed, f.error); },
                          [&](ExtractionOutcome::Panicked& p) { failed(kWriteExtractPanicked, p.error); },
                          [&](ExtractionOutcome::Extracted& record) {
                              const auto began = Clock::now();
                              written = write_extracted(scan, context, outcome.path, path, record);
                              if (written) note_written_for_markers(scan, record);
                              if (written) written = scan.batches.after_file_written();
                              scan.db_us += write_us_since(began);
                          }},
               outcome.result);
    if (!written) return written;
    report();
    return {};
}

// The files are written in walk order, which lists each folder's files and
// folders below it together: once the writer goes on to a file of another
// folder, the cached image lists of the folders it left are done with (unless
// the new file lies below them too), and so are the artists tried in the folder
// it left. A reader's list stays on that reader's heap between the buffers of
// the files it reads next, and a tried artist on the writer's between its
// pages and statements; kept to the scan's end, one of each per folder held
// pages the heap's release could not hand back, and a first scan of 50,000
// files peaked about 10 MiB higher than without them.
void write_leave_folders(FolderScan& scan, std::size_t left, std::size_t next) {
    scanner::artist_images::leave_folder(scan.images, scan.to_extract_text[left], scan.to_extract_text[next]);
}

// Nothing reads a file's path text once the writer is past it: its reader
// had it before the outcome came, and the writer names only the file it
// writes. Let go as the write goes on, the texts of a large folder (over 5 MiB
// at 50,000 files) are not all held to the write's end.
void write_let_go_path(FolderScan& scan, std::size_t written) {
    std::string().swap(scan.to_extract_text[written]);
}

// False once another connection removed the folder: checked at the start of each
// transaction that follows another writer's commit, before this one writes.
tl::expected<bool, DatabaseError> write_folder_still_there(FolderScan& scan) {
    if (!scan.batches.take_others_wrote()) return true;
    auto exists = folder_row_exists(scan.batches.connection(), scan.folder_id);
    if (!exists) return tl::unexpected(exists.error());
    if (!*exists) {
        scan.folder_removed = true;
        scan.summary.cancelled = true;
    }
    return *exists;
}

tl::expected<void, DatabaseError> write_all(FolderScan& scan, const WriteContext& context) {
    const std::filesystem::path artwork = scan.artwork_folder;
    auto& stats = scan.stats;
    std::optional<scanner::extract::ShareScanContext> share;
    if (scan.network) share = netlib_scan::share_scan_context(scan.network, artwork);
    auto& images = scan.images.cache;
    // Shared by the extraction workers, kept for this scan only: a cover added
    // after it is found by the next.
    netlib::folder_memo::Memo covers(kCoverFoldersKept);
    const std::stop_callback exit_stops_reads(base::program_stop_token(), [&scan] { scan.reads_stop.request_stop(); });
    // The program's exit or the user's cancel: no worker begins another file
    // from then on and the reads in flight fail, though the writer hears it
    // only after the write it is at.
    OrderedExtraction extraction(OrderedExtraction::FileTexts(scan.to_extract_text), scan.parallelism,
                                 scan.parallelism * kReadAheadPerWorker,
                                 [&artwork, &stats, &share, &images, &covers](const std::filesystem::path& file) {
                                     auto record =
                                         extraction_task(file, artwork, stats, share ? &*share : nullptr, &covers);
                                     if (!record) return record;
                                     scanner::extract::derive_for_writer(*record);
                                     // The writer looks for pictures of a credited artist only.
                                     if (record->artist && !share) images.list_folders_above(file);
                                     return record;
                                 },
                                 scan.reads_stop.get_token());
    // The program's exit and the user's cancel end the wait for the next file in
    // list order as a waiting writer does: a large file still being read is not
    // waited for.
    const std::stop_callback on_exit(scan.reads_stop.get_token(), [&extraction] { extraction.interrupt(); });
    const auto writer_waiting_or_exit = [&scan] {
        return scan.batches.writer_waiting() || scan.reads_stop.stop_requested();
    };
    std::uint64_t since_release = 0;
    std::optional<std::size_t> previous;  // the file written last, by its place in the list
    for (;;) {
        auto there = write_folder_still_there(scan);
        if (!there) return tl::unexpected(there.error());
        if (!*there) return {};
        auto next = select_writer_or_result(extraction, writer_waiting_or_exit);
        if (std::holds_alternative<WriterWaiting>(next) && !scan.reads_stop.stop_requested()) {
            if (auto stepped = scan.batches.step_aside(); !stepped) return stepped;
            continue;
        }
        if (std::holds_alternative<OrderedExtraction::Exhausted>(next)) return {};
        // Results of a cancelled scan are dropped unwritten, and so are those of a
        // share that went away (their reads may have failed for that alone);
        // reads in flight are abandoned.
        if (scan.stop_requested()) {
            scan.summary.cancelled = true;
            return {};
        }
        auto& outcome = std::get<ExtractionOutcome>(next);
        auto done = write_outcome(scan, context, outcome);
        if (previous) {
            if (!share) write_leave_folders(scan, *previous, outcome.index);
            write_let_go_path(scan, *previous);
        }
        previous = outcome.index;
        extraction.retire(std::move(outcome));
        if (++since_release == kFilesPerHeapRelease) {
            base::release_free_heap();
            since_release = 0;
        }
        if (!done) return done;
    }
}

}  // namespace

tl::expected<scanner::extract::ExtractedTrack, std::string> extraction_task(
    const std::filesystem::path& file, const std::filesystem::path& artwork_folder, scanner::extract::ScanStats& stats,
    const scanner::extract::ShareScanContext* share, netlib::folder_memo::Memo* local_covers) {
    return share != nullptr ? scanner::extract::read_network_file(file, *share, artwork_folder, stats)
                            : scanner::extract::read_local_file(file, artwork_folder, stats, local_covers);
}

tl::expected<void, AppError> extract_and_write(FolderScan& scan) {
    // A share serves a few reads at a time well; more only queue up on its link.
    scan.parallelism =
        scan.network ? kShareExtractionParallelism : std::min(scan_parallelism(), kMostLocalExtractionParallelism);
    // The walk, the classification and the look for moved files freed their
    // working memory (a path object for each file met, its size, its facts)
    // between the path texts the scan keeps; the pages they leave free go back
    // before the readers start, not at the first release a thousand files on.
    base::release_free_heap();
    if (auto begun = scan.batches.begin_batch(); !begun) return tl::unexpected(AppError(begun.error()));
    scan.processed = scan.summary.skipped;
    // A rating on a share was set in the program: the share's files are not written.
    const bool on_share = scan.network != nullptr;
    const WriteContext context{scan.library_id, scan.folder_id,      scan.scanned_at_ms, scan.deep,
                               on_share,        scan.artwork_folder, scan.batches.caches(), scan.images,
                               &scan.link_us};
    // A scan cancelled while classifying writes none of what it classified.
    if (!scan.summary.cancelled) {
        if (auto written = write_all(scan, context); !written) return tl::unexpected(AppError(written.error()));
    }
    const auto began = Clock::now();
    if (auto finished = scan.batches.finish_batches(); !finished) return tl::unexpected(AppError(finished.error()));
    scan.db_us += write_us_since(began);
    scan.marks.write_ms = scan.elapsed_ms();
    return {};
}

}  // namespace larkspin::scan::folder
