#pragma once
// The release radar scan: asks MusicBrainz for the recent release groups of
// every followed artist that is due, stores them with the artist's check time
// (and an artist id learnt from owned releases), fetches missing covers from the
// Cover Art Archive, reports "release-radar:changed" progress, and finally
// rebuilds the Release Radar playlist. One scan at a time per process.
// Blocking for the whole scan (network, SQLite, waits): a blocking worker.
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/playlists/release_radar/records.hpp"
#include "core/metadata/musicbrainz_release_client.hpp"
#include "core/musicbrainz/throttle.hpp"

namespace larkspin {
class AppState;
class TaskHandle;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::release_radar {

// Where the scan sends its requests and the throttle that spaces them.
struct ScanServices {
    metadata::musicbrainz::MusicbrainzReleaseClient musicbrainz;
    std::shared_ptr<::larkspin::musicbrainz::MusicbrainzThrottle> throttle;
    std::string archive_root;  // the Cover Art Archive
};

// The enrichment engine's endpoints (the public services unless another set is
// registered) and the throttle every MusicBrainz request of the process shares.
ScanServices scan_services(const framework::AppHandle& app);

// True while a scan command runs; any thread, without a lock.
bool scan_running() noexcept;

// Offline: outcome offline at once, nothing else. Another scan under way: the
// error "release radar scan already running". Otherwise the scan's result (or
// the error that ended it), followed in either case by a last
// "release-radar:changed" with `running` false. `rescan` first forgets every
// check time and learnt id, so every followed artist is due.
tl::expected<ReleaseRadarScanResult, AppError> release_radar_scan(const AppState& state,
                                                                  const framework::AppHandle& app,
                                                                  const ScanServices& services, bool rescan,
                                                                  const std::string& playlist_description);

}  // namespace larkspin::release_radar
