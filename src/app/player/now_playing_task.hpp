#pragma once
// Telling Last.fm and ListenBrainz which track plays now (not a scrobble): once
// the track has played for 4 seconds, so a run of quick skips tells them only
// of the track the listener stays on. Each notice is sent once, never retried;
// failures are logged, never shown.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::announce {

inline constexpr std::chrono::milliseconds kNowPlayingDelay{4'000};

struct NowPlayingNotice {
    std::int64_t track_id = 0;
    std::string title;
    std::optional<std::string> album_title;
    std::int64_t duration_ms = 0;
};

// Waits kNowPlayingDelay on the runtime, then, on the blocking pool, sends both
// notices if the engine still has `notice.track_id` loaded. Returns at once;
// nothing happens without a runtime.
void now_playing_task(const framework::AppHandle& app, NowPlayingNotice notice);

// The part after the wait: the loaded-track check, the artists, the offline
// switch, then the Last.fm notice and, whatever became of it, the ListenBrainz
// notice. Blocking; never fails.
void send_now_playing(const framework::AppHandle& app, const NowPlayingNotice& notice);

}  // namespace larkspin::announce
