/*
 * Opens an HLS address on the calling thread, then leaves the rest to a polling thread. open_hls
 * fetches the media playlist and one segment, puts that segment's audio into a new buffer, and
 * packs what it learned into an HlsFeed. run_hls_poller takes over that feed and the playlist, and
 * each turn of its loop calls poll_once, which keeps its progress in the feed. The buffer is
 * shared by both sides, and an end recorded in it stops the loop.
 */
#include "core/audio/live/hls_stream.hpp"

#include <algorithm>

#include "core/audio/live/radio_ingest.hpp"
#include "core/audio/live/timeshift_status.hpp"
#include "core/base/exception_text.hpp"
#include "core/logging/log.hpp"
#include "core/playback/http/http_source.hpp"
#include "core/text/public_url.hpp"

namespace larkspin::live {
namespace {

// The wait after a successful poll: the target duration within 1..30 s, halved
// when the poll found nothing new.
std::chrono::milliseconds hls_poll_wait(const hls::Media& playlist, std::size_t fed) {
    // A target of 6 s waits 6000 ms after a poll that fed something and 3000 ms after one that did
    // not. The clamp comes before the halving, so a target of 0.2 s can still wait as little as
    // 500 ms.
    const double seconds = std::clamp(playlist.target_duration, 1.0, 30.0) / (fed == 0 ? 2.0 : 1.0);
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000.0));
}

// One poll's playlist (the pending one first) and feed. An exception from the
// libraries underneath is that poll's failure, with its text, like any other:
// it must not end the program from this thread.
tl::expected<std::pair<hls::Media, std::size_t>, std::string> poll_once(const LiveContext& context, HlsFeed& feed,
                                                                        std::optional<hls::Media>& pending,
                                                                        Timeshift& buffer) {
    try {
        tl::expected<hls::Media, std::string> playlist = tl::unexpected(std::string());
        if (pending) {
            playlist = std::move(*pending);
            // Cleared before feeding, so if feeding this playlist fails, the next poll fetches a
            // new one instead of retrying an ageing copy.
            pending.reset();
        } else if (auto fetched = resolve_media_playlist(context, feed.client, feed.is_public, feed.playlist_url)) {
            playlist = std::move(fetched->second);
        } else {
            playlist = tl::unexpected(fetched.error());
        }
        if (!playlist) return tl::unexpected(playlist.error());
        auto fed = feed_segments(context, feed, *playlist, buffer);
        if (!fed) return tl::unexpected(fed.error());
        return std::pair{std::move(*playlist), *fed};
    } catch (...) {
        return tl::unexpected(base::exception_text(std::current_exception()));
    }
}

// With a last sequence of 41, an ended playlist is done once next_seq reaches 42. The empty test
// must come first, because back() needs an element; an ended playlist without segments counts as
// fed.
bool hls_fully_fed(const HlsFeed& feed, const hls::Media& playlist) {
    return playlist.ended && (playlist.segments.empty() || feed.next_seq > playlist.segments.back().sequence);
}

}  // namespace

void run_hls_poller(HlsFeed feed, hls::Media first, std::shared_ptr<Timeshift> buffer, const LiveContext& context,
                    const std::string& url) {
    StatusGate gate;
    unsigned failures = 0;
    std::optional<hls::Media> pending = std::move(first);
    for (;;) {
        if (buffer->end_state()) return;
        const auto polled = poll_once(context, feed, pending, *buffer);
        emit_timeshift_status(gate, context, *buffer);

        std::chrono::milliseconds wait{0};
        if (!polled) {
            log::warn(kLiveLogTarget, "hls: poll failed",
                      {{"url", http_source::redact_url(url)}, {"reason", polled.error()}});
            // With the default waits, failures one to five sleep 1, 2, 4, 8 and 15 s; the sixth
            // finds the counter at 5, past the last index, and ends the stream with its own error
            // text.
            if (failures >= context.timings.reconnect_waits.size()) {
                buffer->finish(TimeshiftEnd::failed(polled.error()));
                return;
            }
            wait = context.timings.reconnect_waits[failures++];
        } else {
            // A successful poll clears the count even when it fed nothing, so just consecutive
            // failures add up.
            failures = 0;
            const auto& [playlist, fed] = *polled;
            if (hls_fully_fed(feed, playlist)) {
                buffer->finish(TimeshiftEnd::finished());
                return;
            }
            wait = hls_poll_wait(playlist, fed);
        }
        if (!wait_or_stop(context, *buffer, wait)) return;
    }
}

tl::expected<LiveStream, std::string> open_hls(const std::string& url, const LiveContext& context) {
    if (!context.ingest_threads) return tl::unexpected(std::string(kNoIngestOwner));
    const bool is_public = text::is_public_http_url(url);
    // Cancels the client's waits once the poller's group stops it.
    std::stop_source cancel;
    // The client's token comes from the same stop source that start_ingest receives below, so
    // stopping the ingest also reaches requests made through the feed's client.
    auto client = hls_client(is_public, cancel.get_token());
    if (!client) return tl::unexpected(client.error());
    auto found = resolve_media_playlist(context, *client, is_public, url);
    if (!found) return tl::unexpected(found.error());
    auto& [playlist_url, playlist] = *found;
    const auto& segments = playlist.segments;
    if (segments.empty()) return tl::unexpected("hls: " + std::string(hls::error_text(hls::HlsError::NothingToPlay)));
    // Ten segments start at index 7, two at index 0. The size is compared first because the
    // unsigned subtraction would wrap on a short list.
    const hls::HlsSegment& start = segments[segments.size() >= 3 ? segments.size() - 3 : 0];

    // Joined onto the address the playlist finally came from, not onto `url`, since redirects or a
    // multivariant level may have moved it.
    auto segment_url = resolve_playlist_entry(is_public, playlist_url, start.uri);
    if (!segment_url) return tl::unexpected(segment_url.error());
    auto segment = fetch_capped(context, *client, *segment_url, kSegmentCap);
    if (!segment) return tl::unexpected(segment.error());
    std::optional<ts::TsDemuxState> demux;
    if (ts::is_transport_stream(std::span(reinterpret_cast<const std::uint8_t*>(segment->body.data()),
                                          segment->body.size())))
        demux.emplace();
    auto audio = segment_audio(demux, segment->body);
    if (!audio) return tl::unexpected(std::string(kNoDecodableAudio));

    auto buffer = std::make_shared<Timeshift>();
    buffer->push(audio->first);
    // A segment of 96,000 audio bytes lasting 6 s gives 16,000 bytes per second. Without a
    // positive duration the rate stays unset, which also avoids dividing by zero.
    if (start.duration > 0.0) buffer->set_byte_rate(static_cast<double>(audio->first.size()) / start.duration);
    const std::string_view kind = ts::format_hint(audio->second);
    log::info(kLiveLogTarget, "hls stream opened",
              {{"url", http_source::redact_url(url)}, {"kind", kind}, {"target_s", playlist.target_duration}});

    // The initialisers follow the field order of HlsFeed. next_seq starts one past the segment
    // already in the buffer, and the demultiplexer moves along with the state it gathered from it.
    // `start` refers into the playlist, so it must be read before the playlist is moved into the
    // thread's lambda.
    HlsFeed feed{playlist_url, start.uri,           std::move(demux), std::move(*client), start.sequence + 1,
                 start.duration, audio->first.size(), is_public,        audio->second};
    LiveContext own = context;
    // The thread's copy of the context gives up its reference to the thread group, so the thread
    // does not keep its own owner alive.
    own.ingest_threads.reset();
    auto started = start_ingest(context, buffer, std::move(cancel),
                                [feed = std::move(feed), playlist = std::move(playlist), buffer, own = std::move(own),
                                 url]() mutable {
                                    run_hls_poller(std::move(feed), std::move(playlist), std::move(buffer), own, url);
                                });
    if (!started) return tl::unexpected(started.error());
    // Registered after the thread has started, so a failed start leaves the player's current
    // buffer alone.
    auto now_playing = timeshift::register_current(buffer, context);
    return LiveStream{std::move(buffer), std::move(now_playing), std::string(kind)};
}

}  // namespace larkspin::live
