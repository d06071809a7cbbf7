#include "app/scan/folder.hpp"

#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/netlib/live_source.hpp"
#include "app/scan/folder_scan.hpp"
#include "app/scan/network_covers.hpp"
#include "app/scan/post_scan.hpp"
#include "app/scan/scan_events.hpp"
#include "app/scan/share_walk.hpp"
#include "app/scan/walk.hpp"
#include "app/scan/walk_finish.hpp"
#include "app/state/unreachable_folders.hpp"
#include "core/base/clock.hpp"
#include "core/base/free_heap.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/base/program_stop.hpp"
#include "core/base/thread_name.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "core/playlist_import/matching.hpp"
#include "core/repository/placeholders.hpp"
#include "core/scanner/extract/readers_prepared.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::scan::folder {
namespace {

constexpr std::string_view kFolderStoppedListing = "scan stopped while listing files";
constexpr std::string_view kFolderComplete = "scan complete";
// A scan cancelled, or cut short by the program's exit, after its listing: its
// counts say how far it went, and the next scan takes up what it left.
constexpr std::string_view kFolderStopped = "scan stopped";
constexpr std::string_view kFolderRemovedDuringScan = "scan stopped: the folder was removed from its library";

const LibraryChangeHooks* change_hooks(const framework::AppHandle* app) {
    if (app == nullptr || !app->state) return nullptr;
    return app->state->try_get<LibraryChangeHooks>().get();
}

std::uint64_t folder_ms_between(std::uint64_t from, std::uint64_t to) { return to > from ? to - from : 0; }

std::uint64_t folder_ms_since(std::chrono::steady_clock::time_point began) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
}

// Runs the walk (of a local folder or of a share); a walk that throws ends
// without an outcome, with its text.
WalkTaskOutcome folder_run_walk(FolderScan& scan) {
    try {
        auto answer = netlib_scan::walk_share_folder(scan.folder_path, db::database_path(scan.pool),
                                                     scan.task ? &*scan.task : nullptr);
        scan.network = std::move(answer.network);
        return std::move(answer.outcome);
    } catch (const std::exception& e) {
        return tl::unexpected(std::string(e.what()));
    }
}

// The state of the share a network walk listed; none for a local folder.
std::optional<std::uint8_t> folder_source_state(const FolderScan& scan) {
    if (!scan.network) return std::nullopt;
    return static_cast<std::uint8_t>(scan.network->source->state());
}

}  // namespace

bool FolderScan::stop_requested() const {
    if (cancel_requested()) return true;
    const auto source_state = folder_source_state(*this);
    return source_state && network_source_gone(*source_state);
}

namespace {

// Lists the folder; Ok(false) when the scan was cancelled meanwhile.
tl::expected<bool, AppError> list_folder(FolderScan& scan) {
    auto outcome = walk_task_error(folder_run_walk(scan));
    if (!outcome) return tl::unexpected(outcome.error());
    scan.marks.walk_ms = scan.elapsed_ms();
    if (auto* failed = std::get_if<WalkOutcome::Failed>(&outcome->result)) {
        // A share that cannot be listed is the network's trouble, which its own
        // message names; the folder is not reported as unreadable.
        if (netlib_uri::is_network_uri(scan.folder_path)) return tl::unexpected(AppError::other(failed->message));
        return tl::unexpected(
            scan_folder::report_unreachable(scan.app, scan.folder_id, scan.folder_path, failed->message));
    }
    std::optional<WalkOutcome::Listed> listed;
    if (auto* walked = std::get_if<WalkOutcome::Listed>(&outcome->result)) listed = std::move(*walked);
    // A share that went away while it was walked yields nothing to compare with:
    // its tracks are not marked removed.
    listed = keep_unless_cancelled(std::move(listed), scan.task ? &*scan.task : nullptr, folder_source_state(scan));
    if (!listed) return false;
    scan.listed = std::move(listed->audio_files);
    scan.listed_files = scan.listed.size();
    scan.unreadable = std::move(listed->unreadable);
    // The folders of a share that could not be listed keep their tracks, like
    // unreadable parts of a local tree.
    if (scan.network) scan.unreadable = scan.network->unreadable;
    scan.refused_names = std::move(listed->refused_names);
    scan.left_out = std::move(listed->left_out);
    return true;
}

// The folder left its library while the scan ran: the removal took the folder's
// rows, and nothing of the rest of the scan (sweep, passes, markers) has a folder
// to work on any more.
ScanSummary stopped_by_removal(const FolderScan& scan) {
    log::info(kFolderLogTarget, kFolderRemovedDuringScan, {{"folder_id", scan.folder_id}});
    const ScanSummary& s = scan.summary;
    emit_progress_now(scan.app, ScanProgress{scan.folder_id, scan.processed, scan.listed_files, s.added, s.updated,
                                             s.skipped, s.errors, true, true});
    return s;
}

ScanSummary stopped_while_listing(const FolderScan& scan) {
    log::info(kFolderLogTarget, kFolderStoppedListing, {{"folder_id", scan.folder_id}, {"walk_ms", scan.marks.walk_ms}});
    ScanProgress last{scan.folder_id};
    last.done = true;
    last.cancelled = true;
    emit_progress_now(scan.app, last);
    ScanSummary summary{scan.folder_id};
    summary.cancelled = true;
    return summary;
}

struct CompletionTimes {
    PostScanResult post;
    std::uint64_t placeholders_ms = 0;
    std::uint64_t smart_playlists_ms = 0;
    std::uint64_t markers_ms = 0;
};

// A scan that added, rewrote or moved tracks, or whose folder holds other
// available tracks than before (a file that came back under a known path), may
// have brought the track an imported playlist waits for.
bool folder_changed(const FolderScan& scan,
                    const repository::Result<playlist_import::FolderSignature>& before) {
    const ScanSummary& s = scan.summary;
    if (s.added + s.updated + s.moved != 0) return true;
    return playlist_import::signature_changed(before, playlist_import::folder_signature(scan.pool, scan.folder_id));
}

void fill_awaited_places(const FolderScan& scan) {
    const framework::AppHandle* app = scan.app;
    playlist_import::fill_placeholders_after_scan(scan.pool, clock::now_ms(), playlist_import::placeholder_matcher(),
                                                  [app](std::int64_t playlist_id) {
                                                      if (app != nullptr)
                                                          app->emit(playlist_import::kPlaylistChangedEvent,
                                                                    std::to_string(playlist_id));
                                                  });
}

void log_complete(const FolderScan& scan, const CompletionTimes& times) {
    const ScanSummary& s = scan.summary;
    const ScanMarks& m = scan.marks;
    const std::uint64_t now_ms = scan.elapsed_ms();
    log::info(kFolderLogTarget, s.cancelled ? kFolderStopped : kFolderComplete,
              {{"folder_id", scan.folder_id},
               {"library_id", scan.library_id},
               {"scanned", s.scanned},
               {"added", s.added},
               {"updated", s.updated},
               {"skipped", s.skipped},
               {"removed", s.removed},
               {"moved", s.moved},
               {"errors", s.errors},
               {"refreshed_covers", times.post.refreshed_covers},
               {"reattached_plays", times.post.reattached_plays},
               {"extracted", scan.extracted},
               {"parallelism", scan.parallelism},
               {"walk_ms", m.walk_ms},
               {"meta_load_ms", folder_ms_between(m.walk_ms, m.plan_ms)},
               {"stat_ms", folder_ms_between(m.plan_ms, m.classify_ms)},
               {"extract_db_ms", folder_ms_between(m.classify_ms, m.write_ms)},
               {"post_ms", folder_ms_between(m.write_ms, now_ms)},
               {"sweep_ms", m.sweep_ms},
               {"compilations_ms", times.post.compilations_ms},
               {"years_ms", times.post.years_ms},
               {"covers_ms", times.post.covers_ms},
               {"plays_ms", times.post.plays_ms},
               {"placeholders_ms", times.placeholders_ms},
               {"smart_playlists_ms", times.smart_playlists_ms},
               {"markers_ms", times.markers_ms},
               {"total_ms", now_ms},
               {"hash_cpu_ms_total", scan.stats.hash_us.load() / 1000},
               {"tag_cpu_ms_total", scan.stats.tag_us.load() / 1000},
               {"extra_tag_cpu_ms_total", scan.stats.extra_tag_us.load() / 1000},
               {"db_ms_total", (scan.db_us + scan.batches.step_aside_commit_us()) / 1000},
               {"link_ms_total", scan.link_us.load() / 1000},
               {"stepped_aside", scan.batches.stepped_aside()}});
}

constexpr std::string_view kFolderPrepareThreadName = "larkspin-scan-prepare";

tl::expected<ScanSummary, AppError> run_scan(FolderScan& scan) {
    // The readers' one-time set-up runs while the folder is walked instead of
    // holding up every reader of the scan's first files; a later scan finds it
    // done.
    const std::jthread prepare_readers([] {
        base::set_current_thread_name(kFolderPrepareThreadName);
        scanner::extract::prepare_readers();
    });
    std::error_code ec;
    std::filesystem::create_directories(scan.artwork_folder, ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec)));
    if (auto read = read_folder_row(scan); !read) return tl::unexpected(read.error());
    const auto signature_before = playlist_import::folder_signature(scan.pool, scan.folder_id);

    auto listed = list_folder(scan);
    if (!listed) return tl::unexpected(listed.error());
    if (!*listed) return stopped_while_listing(scan);
    scan.scanned_at_ms = clock::now_ms();

    if (auto known = read_known_files(scan); !known) return tl::unexpected(known.error());
    if (auto planned = plan_backfills(scan); !planned) return tl::unexpected(planned.error());
    scan.marks.plan_ms = scan.elapsed_ms();
    if (auto mount = check_mount_point(scan); !mount) return tl::unexpected(mount.error());

    classify_files(scan);
    scan.marks.classify_ms = scan.elapsed_ms();
    if (auto rows = look_up_stored_rows(scan); !rows) return tl::unexpected(rows.error());
    // Moves are found by reading files on the local disk; a share's files are not.
    if (!scan.network && !scan.summary.cancelled) follow_moved_files(scan);
    if (auto written = extract_and_write(scan); !written) return tl::unexpected(written.error());
    if (!scan.folder_removed) {
        if (auto swept = sweep_vanished(scan); !swept) return tl::unexpected(swept.error());
    }
    if (scan.folder_removed) return stopped_by_removal(scan);

    CompletionTimes times;
    PostScanInput post{scan.pool, scan.folder_id, scan.artwork_folder,
                       std::vector<std::int64_t>(scan.touched_albums.begin(), scan.touched_albums.end()),
                       scan.summary.cancelled};
    // The exit does not wait for the folder covers: the next scan reads them all.
    post.keep_going = [] { return !base::program_stop_requested(); };
    // The share's covers only after a walk that was not stopped: cancelled, or
    // its source gone. A deep scan reads every cover again, like every file.
    if (scan.network && !scan.summary.cancelled)
        post.network_covers = [&scan] {
            return netlib_scan::scan_source_folder(scan.artwork_folder, scan.folder_id, scan.pool, scan.network,
                                                   scan.task ? &*scan.task : nullptr, scan.deep);
        };
    times.post = run_post_scan_passes(post);
    // Covers left unread make this a stopped scan, which records no backfill as done.
    if (times.post.covers_stopped) scan.summary.cancelled = true;

    const auto placeholders_began = std::chrono::steady_clock::now();
    const bool changed = folder_changed(scan, signature_before);
    if (changed) fill_awaited_places(scan);
    times.placeholders_ms = folder_ms_since(placeholders_began);

    // Custom smart playlists follow the library once the placeholders are filled:
    // also rows a backfill rewrote and plays that found their track again.
    const auto smart_began = std::chrono::steady_clock::now();
    const bool refresh = changed || scan.backfill_rewrote || times.post.reattached_plays != 0;
    if (const auto* hooks = change_hooks(scan.app); refresh && hooks != nullptr && hooks->refresh_now)
        hooks->refresh_now(scan.pool, scan.app);
    times.smart_playlists_ms = folder_ms_since(smart_began);

    const auto markers_began = std::chrono::steady_clock::now();
    record_markers(scan);
    times.markers_ms = folder_ms_since(markers_began);

    log_complete(scan, times);
    const ScanSummary& s = scan.summary;
    const std::uint64_t total = scan.listed_files;
    emit_progress_now(scan.app, ScanProgress{scan.folder_id, s.cancelled ? scan.processed : total, total, s.added,
                                             s.updated, s.skipped, s.errors, true, s.cancelled});
    return s;
}

}  // namespace

tl::expected<ScanSummary, AppError> scan_one_folder(db::Pool& pool, const std::filesystem::path& artwork_folder,
                                                     std::int64_t folder_id, const framework::AppHandle* app,
                                                     bool deep) {
    std::optional<ScanInFlight> in_flight(std::in_place);
    FolderScan scan(pool, artwork_folder, folder_id, app, deep);
    if (app != nullptr)
        scan.task = tasks::start_if_managed(*app, TaskKind::LibraryScan, 0,
                                            [reads = scan.reads_stop]() mutable { reads.request_stop(); });
    auto result = run_scan(scan);
    in_flight.reset();
    // The scan's readers freed their buffers on every core; what the allocator
    // kept of them goes back now rather than staying resident until the next scan.
    base::release_free_heap();
    return result;
}

tl::expected<ScanSummary, AppError> scan_folder_and_refresh(db::Pool& pool, const std::filesystem::path& artwork_folder,
                                                             std::int64_t folder_id, const framework::AppHandle* app,
                                                             bool deep) {
    auto result = scan_one_folder(pool, artwork_folder, folder_id, app, deep);
    // A scan that failed may have changed rows before it stopped; one that could
    // not read the folder (its drive not mounted) changed nothing.
    if (!result && result.error().as<AppError::FolderUnreachable>() == nullptr) {
        if (const auto* hooks = change_hooks(app); hooks != nullptr && hooks->refresh_later)
            hooks->refresh_later(pool, app);
    }
    return result;
}

}  // namespace larkspin::scan::folder
