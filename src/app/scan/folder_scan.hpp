#pragma once
// The state of one folder scan, owned by the thread that runs it, and the phases
// that work on it in order. Only the folder scan itself includes this header.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/scan/batches.hpp"
#include "app/scan/legacy_text.hpp"
#include "app/scan/progress.hpp"
#include "app/scan/scan_records.hpp"
#include "app/scan/walk.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/program_stop.hpp"
#include "core/scanner/extract/extracted_track.hpp"
#include "core/scanner/upserts/artist_images.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::netlib_scan {
struct NetworkWalk;
}

namespace larkspin::scan::folder {

inline constexpr std::string_view kFolderLogTarget = "larkspin_lib::commands::scan::folder";

// A stored track of the folder as classification compares it with the disk.
struct KnownFile {
    std::int64_t modified = 0;
    std::int64_t size = 0;
    bool rg_missing = false;  // the stored row holds no ReplayGain value at all
};

// Whether the reads of a scan that had no ReplayGain pass to run did that
// pass's work all the same. The pass is left out when no stored track of a
// local folder lacks the values, as on its first scan; the rows that lack them
// afterwards are then the ones this scan wrote itself. Each of those written
// from a whole read of its file holds what the pass would find in it, so a
// scan after it need not read the file again for the pass. A file this scan
// only read in part, or whose stored row it could not read or write, is left
// to the pass.
struct RgByReads {
    bool possible = false;       // the pass was left out for want of rows lacking the values
    bool wrote_lacking = false;  // a whole read gave a row without any value
    bool spoiled = false;        // a row without the values may hold less than its file
};

// Milliseconds since the scan's start at the end of each phase, and the sweep's
// own duration.
struct ScanMarks {
    std::uint64_t walk_ms = 0;
    std::uint64_t plan_ms = 0;
    std::uint64_t classify_ms = 0;
    std::uint64_t write_ms = 0;
    std::uint64_t sweep_ms = 0;
};

struct FolderScan {
    FolderScan(db::Pool& pool_in, std::filesystem::path artwork, std::int64_t folder, const framework::AppHandle* app_in,
               bool deep_in)
        : pool(pool_in), artwork_folder(std::move(artwork)), folder_id(folder), app(app_in), deep(deep_in),
          batches(pool_in) {
        summary.folder_id = folder;
    }

    db::Pool& pool;
    const std::filesystem::path artwork_folder;
    const std::int64_t folder_id;
    const framework::AppHandle* const app;
    const bool deep;
    std::optional<TaskHandle> task;
    // Raised by the task's cancel and, while the files are read, by the
    // program's exit: it ends the reads of the files being read.
    std::stop_source reads_stop;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    // The folder row.
    std::int64_t library_id = 0;
    std::string folder_path;

    // The walk of a folder on a network share: listed sizes and times, covers.
    std::shared_ptr<netlib_scan::NetworkWalk> network;

    // The listing, in walk order, as the path texts the rows are keyed by. The
    // walk lists only paths that are text, so each is also the file's path on
    // disk; a path object holds every part of its path apart as well and took
    // several times the text's room, which a large folder paid for the whole
    // scan. Classification moves the texts of the files to read out of it (into
    // to_extract_text) and then lets it go: nothing after it needs more than its
    // size, listed_files.
    std::vector<std::string> listed;
    std::uint64_t listed_files = 0;
    std::vector<UnreadablePart> unreadable;
    std::vector<std::filesystem::path> refused_names;  // audio files whose paths are not UTF-8
    std::vector<WalkOutcome::Listed::LeftOut> left_out;  // files and folders the walk could not take

    // Stored available tracks of the folder not yet seen on disk, by path.
    std::unordered_map<std::string, KnownFile> known;
    // Paths of those tracks without any ReplayGain value, gathered only while the
    // ReplayGain backfill is pending.
    std::unordered_set<std::string> rg_missing;
    std::array<progress::BackfillMarker, progress::kBackfillKinds.size()> markers{};
    std::array<bool, progress::kBackfillKinds.size()> held_back{};
    legacy_text::SuspectTexts suspect;
    RgByReads rg_by_reads;

    // The files to read, in listing order, as path texts (what their rows are
    // keyed by, and the paths they are opened by).
    std::vector<std::string> to_extract_text;

    ScanSummary summary;
    // Another connection removed the folder from its library while the scan ran;
    // the scan then ends as cancelled and writes nothing more for it.
    bool folder_removed = false;
    // A re-read file whose content had not changed was written again for a
    // backfill pass; the custom smart playlists may read what it filled in.
    bool backfill_rewrote = false;
    std::uint64_t processed = 0;
    // The files whose reading the writer took (written, or counted as errors);
    // short of to_extract_text's size when the scan stopped.
    std::uint64_t extracted = 0;
    std::uint64_t parallelism = 0;
    std::int64_t scanned_at_ms = 0;  // wall clock right after listing
    std::set<std::int64_t> touched_albums;
    ScanMarks marks;

    scanner::extract::ScanStats stats;
    std::uint64_t db_us = 0;
    std::atomic<std::uint64_t> link_us{0};

    WriteBatches batches;  // its pending rows are the stored rows of the files to read
    scanner::artist_images::ArtistImageScanState images;

    // The user's cancel, or the program's exit.
    bool cancel_requested() const { return base::program_stop_requested() || (task && task->is_cancelled()); }
    // Cancelled, or for a folder on a network source, offline mode came on or
    // the source became unreachable: nothing more is read or written.
    bool stop_requested() const;
    std::uint64_t elapsed_ms() const;
    progress::BackfillMarker& marker(progress::BackfillKind kind) { return markers[static_cast<std::size_t>(kind)]; }
    bool needed(progress::BackfillKind kind) const { return markers[static_cast<std::size_t>(kind)].needed; }
    void hold_back(progress::BackfillKind kind) { held_back[static_cast<std::size_t>(kind)] = true; }
};

// Plan (folder_plan.cpp): the folder row (a local folder that is not an absolute
// path is refused), the stored tracks of the folder, the backfill markers and the
// suspect texts.
tl::expected<void, AppError> read_folder_row(FolderScan& scan);
tl::expected<void, AppError> read_known_files(FolderScan& scan);
tl::expected<void, AppError> plan_backfills(FolderScan& scan);
// Whether the folder row is still there, read on `conn` (inside one of the
// scan's write transactions, so it cannot go before that transaction ends).
tl::expected<bool, DatabaseError> folder_row_exists(db::SqliteConnection& conn, std::int64_t folder_id);

// The empty-folder rules, of a share and of a local folder with its mount point
// bookkeeping (folder_mount.cpp). An error ends the scan before any row changes.
tl::expected<void, AppError> check_mount_point(FolderScan& scan);

// Classification (folder_classify.cpp): which listed files are read again. Files
// the listing refused for their names or contents, and unreadable parts that
// still hold stored tracks, are each logged with path and reason and counted as
// errors.
void classify_files(FolderScan& scan);
// Whether `path` is one of the `parts` or lies inside one (compared as text).
bool within_any(const std::string& path, const std::vector<UnreadablePart>& parts);
// The unreadable listed parts that still hold a stored track of the folder, in
// listing order.
std::vector<const UnreadablePart*> unreadable_with_tracks(const std::vector<UnreadablePart>& unreadable,
                                                          const std::unordered_map<std::string, KnownFile>& known);

// The backfill markers (folder_markers.cpp). The writer notes each record it
// wrote, and each file at `path` it left unwritten (its read failed, or another
// writer changed its row); at the scan's end every marker is recorded by the
// rules of progress::record_marker, and the ReplayGain one also as RgByReads says.
void note_written_for_markers(FolderScan& scan, const scanner::extract::ExtractedTrack& record);
void note_unwritten_for_markers(FolderScan& scan, const std::string& path);
void record_markers(FolderScan& scan);

// Stored rows and moves (folder_rows.cpp).
tl::expected<void, AppError> look_up_stored_rows(FolderScan& scan);
// The row of one path of the library, read on `conn` (inside the scan's own
// write transaction); none when no row holds the path.
tl::expected<std::optional<StoredRow>, DatabaseError> read_stored_row(db::SqliteConnection& conn,
                                                                      std::int64_t library_id,
                                                                      const std::filesystem::path& file);
void follow_moved_files(FolderScan& scan);

// Reading and writing the files, in list order (folder_write.cpp). Leaves no
// transaction open.
tl::expected<void, AppError> extract_and_write(FolderScan& scan);

// Marks vanished files unavailable and stamps the folder and its library
// (folder_sweep.cpp). A stop (stop_requested) ends the marking early and sets
// `cancelled`; the rows marked before it stay marked.
tl::expected<void, AppError> sweep_vanished(FolderScan& scan);

}  // namespace larkspin::scan::folder
