/*
 * Decides whether an address is HLS or a plain station and opens it accordingly. open_stream looks
 * at the path first and, for the rest, at the content type of the answer; both routes to HLS end
 * in open_hls. A plain station's source is moved to an ingest thread that fills the buffer, and
 * register_current then ties that buffer to the player.
 */
#include "core/audio/live/open_stream.hpp"

#include "core/audio/live/hls_stream.hpp"
#include "core/audio/live/publish_now_playing.hpp"
#include "core/audio/live/radio_ingest.hpp"
#include "core/base/strings.hpp"
#include "core/playback/live/stream_hooks.hpp"

namespace larkspin::live {
namespace {

// The ingest ends by itself once the buffer has an end recorded; its group joins
// it then, or stops it at exit.
tl::expected<void, std::string> start_radio_ingest(std::unique_ptr<StationSource> source, const std::string& url,
                                                   const std::shared_ptr<Timeshift>& buffer, const LiveContext& context,
                                                   bool rate_known, std::stop_source cancel) {
    // The thread works on its own context, since the caller's may be gone before it ends, and that
    // copy lets go of the group that owns the thread.
    LiveContext own = context;
    own.ingest_threads.reset();
    // Copies of a stop source share one state, so the group's stop reaches both the station opened
    // with this token and the ingest loop. The lambda is mutable because the source can be moved
    // but not copied.
    return start_ingest(context, buffer, cancel,
                        [source = std::move(source), url, buffer, own = std::move(own), rate_known,
                         stop = cancel.get_token()]() mutable {
                            run_radio_ingest(std::move(source), url, std::move(buffer), own, rate_known, stop);
                        });
}

}  // namespace

// "/live/Main.M3U8?id=7" matches, while "/play?file=a.m3u8" does not, as the query is cut off
// first. With neither mark present, find_first_of gives npos and the whole address is kept.
bool is_hls_address(std::string_view url) {
    const std::string path = base::to_lower_ascii(url.substr(0, url.find_first_of("?#")));
    return path.size() > 4 && path.ends_with(".m3u8");
}

bool is_hls_content_type(std::string_view content_type) {
    // "Audio/MpegURL; charset=utf-8" is reduced to "audio/mpegurl" before the comparison.
    const std::string type = base::to_lower_ascii(base::trim(content_type.substr(0, content_type.find(';'))));
    return type == "audio/mpegurl" || type == "audio/x-mpegurl" || type == "application/x-mpegurl" ||
           type == "application/vnd.apple.mpegurl";
}

std::shared_ptr<LiveNowPlaying> timeshift::register_current(const std::shared_ptr<Timeshift>& buffer,
                                                            const LiveContext& context) {
    // With a slot, the pause question is passed on to install; without one it is asked here, once.
    if (context.current)
        context.current->install(buffer, context.player_paused);
    else if (context.player_paused && context.player_paused())
        buffer->set_paused(true);
    return std::make_shared<LiveNowPlaying>(
        [context](const std::optional<NowPlaying>& value) { publish_now_playing(context, value); });
}

tl::expected<LiveStream, std::string> open_stream(const std::string& url, const LiveContext& context) {
    if (context.is_offline()) return tl::unexpected(std::string(kOfflineText));
    if (is_hls_address(url)) return open_hls(url, context);
    if (!context.ingest_threads) return tl::unexpected(std::string(kNoIngestOwner));
    auto buffer = std::make_shared<Timeshift>();
    if (!context.open_station) return tl::unexpected(std::string("no HTTP client"));
    // Cancels the station's waits once the ingest's group stops it.
    std::stop_source cancel;
    // The buffer has to exist before the station is opened, because the title hook is bound to it.
    // The final 0 starts at the first byte.
    auto source = context.open_station(url, title_mark_hook(buffer), cancel.get_token(), 0);
    if (!source) return tl::unexpected(source.error());
    if (const auto type = (*source)->content_type(); type && is_hls_content_type(*type)) {
        // Lets go of the plain connection before open_hls requests the address again with its own
        // client.
        source->reset();
        return open_hls(url, context);
    }
    const auto kbps = (*source)->bitrate_kbps();
    // One kilobit per second is 125 bytes per second, so 128 kbps gives 16,000. Without an
    // announced rate the ingest is told, through the flag below, that it is not known.
    if (kbps) buffer->set_byte_rate(static_cast<double>(*kbps) * 125.0);
    if (auto started = start_radio_ingest(std::move(*source), url, buffer, context, kbps.has_value(), cancel); !started)
        return tl::unexpected(started.error());
    auto now_playing = timeshift::register_current(buffer, context);
    return LiveStream{std::move(buffer), std::move(now_playing), std::nullopt};
}

}  // namespace larkspin::live
