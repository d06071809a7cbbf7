/*
 * Runs one radar scan on the calling thread, from claim to final event. release_radar_scan takes a
 * process-wide flag, run_radar_scan prunes old releases and picks the due artists, and scan_artist
 * takes them in turn: search, store, covers, progress. These steps share one RadarScanRun, whose
 * outcome says why work stopped. The active profile can change during a network call, so it is
 * read again before results are written. An outcome other than ProfileChanged still leads to a
 * playlist rebuild; a returned error skips it.
 */
#include "app/playlists/release_radar/scan.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/enrichment/engine_clients.hpp"
#include "app/playlists/release_radar/followed.hpp"
#include "app/playlists/release_radar/playlist.hpp"
#include "app/playlists/release_radar/refresh_command.hpp"
#include "app/playlists/release_radar/search.hpp"
#include "app/playlists/release_radar/store.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "core/artwork/metadata/download.hpp"
#include "core/base/clock.hpp"
#include "core/logging/log.hpp"
#include "core/metadata/musicbrainz_client.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::release_radar {

namespace {

constexpr std::string_view kRadarScanLog = "larkspin::release_radar";
constexpr std::string_view kRadarChangedEvent = "release-radar:changed";
constexpr std::string_view kRadarScanBusy = "release radar scan already running";
// A slow-down answer without Retry-After waits 5 s, and never less than 3 s.
constexpr std::chrono::milliseconds kSlowDownWait{5'000};
constexpr std::chrono::milliseconds kSlowDownShortest{3'000};
// Bounds how long a cancel can go unnoticed during a slow-down wait.
constexpr std::chrono::milliseconds kRadarPollStep{500};
// Three transport failures in a row mean the service (or the network) is gone.
constexpr int kTransportFailuresEnd = 3;
// A release without a cover is asked for one again after 7 days.
constexpr std::int64_t kCoverRetryMs = 604'800'000;

// Set for the life of one scan command; the release list reports it.
std::atomic<bool> RADAR_SCAN_RUNNING{false};

// Owns RADAR_SCAN_RUNNING while held_ is true. The destructor clears the flag, so an early return
// or an exception in the scan cannot leave the radar marked as busy.
class RadarScanClaim {
public:
    static std::optional<RadarScanClaim> take() {
        // The exchange tests and sets in one step: of two threads arriving together, one reads
        // false and gets the claim, the other reads true and gets none.
        if (RADAR_SCAN_RUNNING.exchange(true)) return std::nullopt;
        return RadarScanClaim();
    }
    // The source gives up its hold. take() moves a temporary into the optional, and without this
    // the temporary's destructor would clear the flag while the scan is still starting.
    RadarScanClaim(RadarScanClaim&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    RadarScanClaim& operator=(RadarScanClaim&&) = delete;
    ~RadarScanClaim() {
        if (held_) RADAR_SCAN_RUNNING.store(false);
    }

private:
    RadarScanClaim() = default;
    bool held_ = true;
};

using Outcome = ReleaseRadarOutcome;

// One scan's working state; lives on the scanning thread.
struct RadarScanRun {
    // These three are references to the arguments of the scan command, so a run must not outlive
    // that call.
    const AppState& state;
    const framework::AppHandle& app;
    const ScanServices& services;
    std::optional<TaskHandle> task;
    // The profile the scan began with; scan_profile compares the active one against it.
    std::int64_t profile_id = 0;
    // First day of the radar's date window. Pruning and searching both use this one value, so a
    // scan that passes midnight keeps the same limit.
    std::string window;
    Outcome outcome = Outcome::Done;
    std::uint32_t checked = 0;
    // Artists due at the start. checked can end below it, as a skipped artist is not counted.
    std::uint32_t due = 0;

    bool cancelled() const { return task && task->is_cancelled(); }
};

// The scan's own profile, read afresh: none when another profile is active.
tl::expected<std::optional<LeasedPool>, AppError> scan_profile(const RadarScanRun& run) {
    auto active = run.state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // A changed profile is an empty value and not an error, so callers can end the scan with an
    // outcome of its own. In their ***pool the stars pass the expected, the optional and the
    // lease.
    if (active->second != run.profile_id) return std::optional<LeasedPool>{};
    return std::optional<LeasedPool>(std::move(active->first));
}

void emit_radar_progress(const framework::AppHandle& app, std::uint32_t checked, std::uint32_t due, bool running) {
    app.emit(kRadarChangedEvent, wire::to_json(ReleaseRadarProgress{checked, due, running}));
}

// Sleeps out a slow-down wait in steps of at most 500 ms; false when the task
// was cancelled meanwhile.
bool sleep_out(const RadarScanRun& run, std::chrono::milliseconds wait) {
    const std::int64_t began = clock::monotonic_ms();
    for (;;) {
        // Elapsed time is measured anew on each pass, so pauses that overrun do not add up. A wait
        // of 1,200 ms is slept as about 500, 500 and 200 ms.
        const std::chrono::milliseconds elapsed{clock::monotonic_ms() - began};
        if (elapsed >= wait) return true;
        if (!clock::pause_unless_stopping(std::min(wait - elapsed, kRadarPollStep)) || run.cancelled()) return false;
    }
}

// Covers for every radar release that lacks one, not only this artist's.
tl::expected<void, AppError> fetch_covers(RadarScanRun& run) {
    auto pool = scan_profile(run);
    if (!pool) return tl::unexpected(std::move(pool.error()));
    if (!*pool) {
        run.outcome = Outcome::ProfileChanged;
        return {};
    }
    // A release asked for less than 7 days ago is left out. Since set_cover stamps the time even
    // without a cover, the call for the next artist does not ask for the same missing picture
    // again.
    auto ids = store::releases_missing_cover(***pool, clock::now_ms() - kCoverRetryMs);
    if (!ids) return tl::unexpected(AppError(std::move(ids.error())));
    const auto& folder = run.state.paths().metadata_artwork_dir();
    for (const auto& id : *ids) {
        if (run.cancelled()) return {};
        if (offline::is_offline()) {
            run.outcome = Outcome::Offline;
            return {};
        }
        // The id comes from the service's answer and becomes part of the address:
        // anything but a MusicBrainz id is never sent, only marked as asked.
        std::optional<std::string> hash;
        if (metadata::musicbrainz::is_musicbrainz_id(id)) {
            run.services.throttle->wait_turn();
            hash = artwork::metadata::fetch_artwork(cover_url(run.services.archive_root, id), folder);
        }
        // The download may have taken long enough for the user to switch profiles, so the profile
        // is checked again before the write.
        auto current = scan_profile(run);
        if (!current) return tl::unexpected(std::move(current.error()));
        if (!*current) {
            run.outcome = Outcome::ProfileChanged;
            return {};
        }
        // An empty hash is stored too: it keeps the cover as it was and records that the service
        // was asked.
        auto set = retry_busy([&] { return store::set_cover(***current, id, hash, clock::now_ms()); });
        if (!set) return tl::unexpected(AppError(std::move(set.error())));
    }
    return {};
}

// The id an artist without one can be given: the credit of its owned releases.
tl::expected<std::optional<std::string>, AppError> learnt_mbid(db::Pool& pool, const store::RadarArtist& artist,
                                                               const std::vector<RadarCandidate>& candidates) {
    // An artist that already has an id keeps it, and without candidates there is nothing to learn
    // from. Both cases skip the track query.
    if (artist.mbid || candidates.empty()) return std::optional<std::string>{};
    auto tracks = store::artist_tracks(pool, artist.artist_id);
    if (!tracks) return tl::unexpected(AppError(std::move(tracks.error())));
    std::vector<RadarReleaseRef> refs;
    refs.reserve(candidates.size());
    // The references come from the search answer because the candidates are not stored yet:
    // record_artist runs afterwards and takes the learnt id along.
    for (const auto& c : candidates) refs.push_back(RadarReleaseRef{c.id, c.title, c.primary_type, artist.artist_id});
    return learn_artist_mbid(candidates, match_owned_releases(refs, *tracks));
}

// Found means the candidates are filled in. Skipped passes over this artist and lets the loop go
// on. LoopEnds means run.outcome already holds the reason.
enum class LookupEnd : std::uint8_t { Found, Skipped, LoopEnds };

// The artist's search, with its one retry after a slow-down; the outcome is set
// when the loop must end.
LookupEnd look_up(RadarScanRun& run, const store::RadarArtist& artist, int& transport_failures,
                  std::vector<RadarCandidate>& found) {
    using Kind = musicbrainz::LookupFailure::Kind;
    // An id is preferred because several artists can share a name.
    const ArtistQuery query = artist.mbid ? ArtistQuery{ArtistQuery::Kind::Mbid, *artist.mbid}
                                          : ArtistQuery{ArtistQuery::Kind::Name, artist.name};
    bool retried = false;
    for (;;) {
        // Checked inside the loop, so going offline during a slow-down wait also stops the second
        // attempt.
        if (offline::is_offline()) {
            run.outcome = Outcome::Offline;
            return LookupEnd::LoopEnds;
        }
        run.services.throttle->wait_turn();
        auto answer = musicbrainz::search_release_groups(run.services.musicbrainz, query, run.window);
        if (answer) {
            // The limit is for failures in a row, so a good answer starts the count again.
            transport_failures = 0;
            found = std::move(*answer);
            return LookupEnd::Found;
        }
        if (answer.error().kind == Kind::RateLimited) {
            // The retry is counted per artist. A second slow-down answer for the same artist ends
            // the whole scan, as the next artist would ask the same service.
            if (retried) {
                run.outcome = Outcome::RateLimited;
                return LookupEnd::LoopEnds;
            }
            retried = true;
            const auto& asked = answer.error().retry_after;
            // Retry-After of 1 s gives 3,000 ms, 10 s gives 10,000 ms, and no header gives 5,000
            // ms.
            const auto wait = std::max(asked ? std::chrono::milliseconds(*asked) : kSlowDownWait, kSlowDownShortest);
            log::info(kRadarScanLog, "release radar: MusicBrainz asked to slow down",
                      {{"wait", static_cast<std::int64_t>(wait.count())}});
            // The throttle is told as well as this thread put to sleep, because other MusicBrainz
            // requests of the process can share it.
            run.services.throttle->back_off(wait);
            if (!sleep_out(run, wait)) {
                run.outcome = Outcome::Cancelled;
                return LookupEnd::LoopEnds;
            }
            continue;
        }
        log::warn(kRadarScanLog, "release radar: lookup failed",
                  {{"artist_id", artist.artist_id}, {"err", answer.error().text}});
        // Another kind of failure still proves that the service answered, so it resets the count.
        // Transport, transport, status, transport counts 1, 2, 0, 1 and the scan goes on.
        transport_failures = answer.error().kind == Kind::Transport ? transport_failures + 1 : 0;
        if (transport_failures >= kTransportFailuresEnd) {
            run.outcome = Outcome::Failed;
            return LookupEnd::LoopEnds;
        }
        return LookupEnd::Skipped;
    }
}

// One due artist: looked up, recorded, covers fetched, progress sent. False
// when the artist loop ends.
tl::expected<bool, AppError> scan_artist(RadarScanRun& run, const store::RadarArtist& artist,
                                         int& transport_failures) {
    // Repeated for each artist, since a library scan can start between two of them and change the
    // tracks that learnt_mbid matches against. The wait also returns on a cancel, hence the check
    // right after it.
    wait_for_library_scans(run.task ? &*run.task : nullptr);
    if (run.cancelled()) {
        run.outcome = Outcome::Cancelled;
        return false;
    }
    TaskHandle::set_detail_text(run.task, artist.name);
    std::vector<RadarCandidate> candidates;
    const LookupEnd end = look_up(run, artist, transport_failures, candidates);
    // A skipped artist returns true without a record, so its check time stays as it was and it
    // does not count as checked.
    if (end != LookupEnd::Found) return end == LookupEnd::Skipped;

    auto pool = scan_profile(run);
    if (!pool) return tl::unexpected(std::move(pool.error()));
    if (!*pool) {
        run.outcome = Outcome::ProfileChanged;
        return false;
    }
    auto mbid = learnt_mbid(***pool, artist, candidates);
    if (!mbid) return tl::unexpected(std::move(mbid.error()));
    // Runs for an empty answer too: the check time must move on even when the artist has nothing
    // recent. The candidates are stored before fetch_covers, which finds its releases in the
    // database.
    auto recorded = retry_busy(
        [&] { return store::record_artist(***pool, artist.artist_id, *mbid, candidates, clock::now_ms()); });
    if (!recorded) return tl::unexpected(AppError(std::move(recorded.error())));
    ++run.checked;
    if (run.task) run.task->set_progress(run.checked, run.due);

    if (!candidates.empty()) {
        if (auto covers = fetch_covers(run); !covers) return tl::unexpected(std::move(covers.error()));
        if (run.outcome == Outcome::Offline || run.outcome == Outcome::ProfileChanged) return false;
    }
    emit_radar_progress(run.app, run.checked, run.due, true);
    return true;
}

tl::expected<ReleaseRadarScanResult, AppError> run_radar_scan(const AppState& state, const framework::AppHandle& app,
                                                              const ScanServices& services, bool rescan,
                                                              const std::string& playlist_description) {
    const std::int64_t now = clock::now_ms();
    // The profile id stays 0 until the active profile is read below. The task may be absent, so
    // its uses are guarded.
    RadarScanRun run{state, app, services, tasks::start_if_managed(app, TaskKind::ReleaseRadar, 0), 0,
                     window_start(now, kReleaseRadarWindowDays)};
    wait_for_library_scans(run.task ? &*run.task : nullptr);
    if (run.cancelled()) return ReleaseRadarScanResult{Outcome::Cancelled, 0, 0};

    // Read after the wait, so the scan is bound to the profile that is active when work begins.
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    run.profile_id = active->second;
    db::Pool& pool = *active->first;
    // The reset must come before followed_artists reads the check times, or is_due would still
    // judge the old ones.
    if (rescan) {
        if (auto reset = retry_busy([&] { return store::reset_artists(pool); }); !reset)
            return tl::unexpected(AppError(std::move(reset.error())));
    }
    if (auto pruned = retry_busy([&] { return store::prune_before(pool, run.window); }); !pruned)
        return tl::unexpected(AppError(std::move(pruned.error())));
    auto followed = followed_artists(pool, now);
    if (!followed) return tl::unexpected(AppError(std::move(followed.error())));
    std::vector<store::RadarArtist> due;
    for (auto& artist : *followed)
        if (is_due(artist, now)) due.push_back(std::move(artist));
    run.due = static_cast<std::uint32_t>(due.size());
    if (run.task) run.task->set_progress(0, run.due);

    int transport_failures = 0;
    for (const auto& artist : due) {
        auto go_on = scan_artist(run, artist, transport_failures);
        if (!go_on) return tl::unexpected(std::move(go_on.error()));
        if (!*go_on) break;
    }
    // Reached after a cancel, a lost connection or a rate limit too, so the releases stored so far
    // still get into the playlist. Passing the profile id covers a switch that happens after the
    // loop: the other profile is then left alone.
    if (run.outcome != Outcome::ProfileChanged) {
        auto rebuilt = refresh_profile_playlist(state, &app, playlist_description,
                                                run.profile_id);
        if (!rebuilt) return tl::unexpected(std::move(rebuilt.error()));
    }
    return ReleaseRadarScanResult{run.outcome, run.checked, run.due};
}

}  // namespace

ScanServices scan_services(const framework::AppHandle& app) {
    const auto endpoints = enrichment::engine::service_endpoints(app);
    // A registered throttle wins; otherwise the process-wide one is used, which leaves the pointer
    // set for the scan's unguarded calls.
    return ScanServices{
        metadata::musicbrainz::MusicbrainzReleaseClient::with_base_url(endpoints.musicbrainz_root + "/ws/2"),
        endpoints.throttle ? endpoints.throttle : ::larkspin::musicbrainz::musicbrainz_throttle(),
        endpoints.archive_root};
}

bool scan_running() noexcept { return RADAR_SCAN_RUNNING.load(); }


tl::expected<ReleaseRadarScanResult, AppError> release_radar_scan(const AppState& state,
                                                                  const framework::AppHandle& app,
                                                                  const ScanServices& services, bool rescan,
                                                                  const std::string& playlist_description) {
    if (offline::is_offline()) return ReleaseRadarScanResult{Outcome::Offline, 0, 0};
    auto claim = RadarScanClaim::take();
    // Returns without an event: one with running false would tell listeners that the other scan,
    // still at work, had ended.
    if (!claim) return tl::unexpected(AppError::other(std::string(kRadarScanBusy)));
    auto result = run_radar_scan(state, app, services, rescan, playlist_description);
    // Released before the last event, so a listener that answers it by asking scan_running or by
    // starting a new scan does not meet the old claim.
    claim.reset();
    // A scan that ended in an error reports 0 of 0, as its counts are lost with the run.
    emit_radar_progress(app, result ? result->checked : 0, result ? result->due : 0, false);
    return result;
}

}  // namespace larkspin::release_radar
