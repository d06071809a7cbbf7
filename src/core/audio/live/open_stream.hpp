#pragma once
// Opening a stream address as a live station: the decoder thread never reads the
// network itself. A "radio-ingest" thread reads the station into a time-shift
// buffer and the decoder reads that buffer at its own pace, so a paused station
// resumes where the listener left it and titles change when they are heard.
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/audio/live/live_context.hpp"
#include "core/playback/live/now_playing.hpp"
#include "core/playback/live/timeshift.hpp"

namespace larkspin::live {

struct LiveStream {
    std::shared_ptr<Timeshift> timeshift;          // filled by the ingest thread, read by the decoder
    std::shared_ptr<LiveNowPlaying> now_playing;  // what the reader publishes titles through
    std::optional<std::string> format_hint;        // none: the decoder probes the format
};

// Whether the address names an HLS playlist by its path (".m3u8", any case,
// before the query or fragment).
bool is_hls_address(std::string_view url);
// Whether a Content-Type header names an HLS playlist.
bool is_hls_content_type(std::string_view content_type);

namespace timeshift {
// Makes `buffer` the player's current one (paused at once when the player is
// paused) and builds the now-playing state the stream's reader publishes through.
std::shared_ptr<LiveNowPlaying> register_current(const std::shared_ptr<Timeshift>& buffer,
                                                 const LiveContext& context);
}  // namespace timeshift

// Runs on the decoder thread and blocks until the station answered. An address
// ending in ".m3u8", or a station answering with a playlist type, opens as HLS.
// Errors: "offline mode is enabled", the HTTP client's own text, "radio ingest
// thread: …", and those of open_hls.
tl::expected<LiveStream, std::string> open_stream(const std::string& url, const LiveContext& context);

}  // namespace larkspin::live
