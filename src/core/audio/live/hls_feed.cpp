/*
 * Turns an HLS address into encoded audio bytes in a timeshift buffer. resolve_media_playlist
 * follows at most one multivariant playlist down to a media playlist; feed_segments then fetches
 * the segments not yet fed, extracts their audio and pushes it. HlsFeed carries the position,
 * codec, demuxer and running totals from one playlist refresh to the next. Failures are returned
 * as text, except a codec change, which ends the buffer itself.
 */
#include "core/audio/live/hls_feed.hpp"

#include <algorithm>
#include <span>

#include "core/logging/log.hpp"
#include "core/playback/hls/id3_skip.hpp"
#include "core/playback/http/http_source.hpp"
#include "core/playback/live/stream_hooks.hpp"
#include "core/text/public_url.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin::live {
namespace {

// A view, not a copy: the string must outlive the span.
std::span<const std::uint8_t> hls_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string hls_prefixed(std::string_view text) { return "hls: " + std::string(text); }

}  // namespace

tl::expected<http::RedirectAction, std::string> hls_redirect_policy(bool is_public,
                                                                    const http::RedirectAttempt& attempt) {
    // An error from the rule is passed on with its text instead of being folded into Stop.
    auto action = radio_redirect_rule(is_public, RedirectAttempt{attempt.next, attempt.requested});
    if (!action) return tl::unexpected(action.error());
    return *action == RedirectAction::Follow ? http::RedirectAction::Follow : http::RedirectAction::Stop;
}

tl::expected<http::Client, std::string> hls_client(bool is_public, std::stop_token stop,
                                                   std::chrono::milliseconds request_limit) {
    http::ClientOptions options;
    // A token that can never be stopped gets no cancel callback at all.
    if (stop.stop_possible()) options.cancelled = [stop = std::move(stop)] { return stop.stop_requested(); };
    options.user_agent = std::string(http_source::kUserAgent);
    options.connect_timeout = std::chrono::seconds(10);
    options.wait_timeout = std::chrono::seconds(30);
    // A segment that trickles in ends with its request, not only a stalled one.
    options.total_timeout = request_limit;
    options.public_only = is_public;
    options.redirect_hook = [is_public](const http::RedirectAttempt& attempt) {
        return hls_redirect_policy(is_public, attempt);
    };
    auto client = http::Client::create(std::move(options));
    if (!client) return tl::unexpected("http client build: " + client.error().display());
    return std::move(*client);
}

tl::expected<Fetched, std::string> fetch_capped(const LiveContext& context, const http::Client& client,
                                               const std::string& url, std::uint64_t cap) {
    // Checked before every request, so going offline ends a running feed at its next playlist or
    // segment.
    if (context.is_offline()) return tl::unexpected(std::string(kOfflineText));
    http::Request request;
    request.url = url;
    auto response = client.send(request);
    if (!response) return tl::unexpected("http get: " + response.error().display());
    const int status = response->status();
    // Settled before the body is read, so an error page never reaches the playlist parser or the
    // demuxer.
    if (status < 200 || status > 299)
        return tl::unexpected("http status " + std::to_string(status) + " " + std::string(http::reason_phrase(status)));
    auto body = response->read_all(cap);
    if (!body) {
        if (body.error().kind == http::Error::Kind::TooLarge)
            return tl::unexpected("answer larger than " + std::to_string(cap) + " bytes");
        return tl::unexpected("http read: " + body.error().display());
    }
    // The address after redirects, because relative entries in a playlist resolve against where it
    // was really found.
    return Fetched{std::move(*body), response->final_url()};
}

tl::expected<std::string, std::string> resolve_playlist_entry(bool is_public, const std::string& playlist_url,
                                                              const std::string& uri) {
    // The parser's own words: the address itself may carry a ticket.
    if (const auto base = text::parse_url(playlist_url); !base)
        return tl::unexpected("playlist url: " + std::string(text::url_fault_text(base.error())));
    // Entries may be relative or absolute: seg7.ts in a playlist under /live/ becomes
    // /live/seg7.ts. The checks below therefore run on the joined address, since an absolute entry
    // can change scheme and host.
    const auto joined = text::join_url(playlist_url, uri);
    if (!joined) return tl::unexpected("playlist entry: cannot join " + uri);
    const auto parts = text::parse_url(*joined);
    if (!parts) return tl::unexpected("playlist entry: " + std::string(text::url_fault_text(parts.error())));
    if (parts->scheme != "http" && parts->scheme != "https")
        return tl::unexpected("unsupported scheme in a playlist: " + parts->scheme);
    // A public stream may not lead to a private address through its playlist, just as the client's
    // public_only option and redirect hook apply to requests.
    if (is_public && !text::is_public_http_url(*joined)) return tl::unexpected(std::string(kPrivateEntry));
    return *joined;
}

tl::expected<std::pair<std::string, hls::Media>, std::string> resolve_media_playlist(const LiveContext& context,
                                                                                     const http::Client& client,
                                                                                     bool is_public,
                                                                                     const std::string& url) {
    std::string next = url;
    // Two rounds: the first may meet a multivariant playlist and pick a variant, the second must
    // then yield a media playlist.
    for (int level = 0; level < 2; ++level) {
        auto fetched = fetch_capped(context, client, next, kPlaylistCap);
        if (!fetched) return tl::unexpected(fetched.error());
        auto parsed = hls::parse_playlist(fetched->body);
        if (!parsed) return tl::unexpected(hls_prefixed(hls::error_text(parsed.error())));
        if (auto* media = std::get_if<hls::Media>(&*parsed)) return std::pair{fetched->final_url, std::move(*media)};
        // A second multivariant playlist ends the search here, so playlists that name each other
        // cannot loop.
        if (level == 1) break;
        const auto chosen = hls::pick_variant(std::get<hls::Master>(*parsed));
        if (!chosen) return tl::unexpected(hls_prefixed(hls::error_text(hls::HlsError::NothingToPlay)));
        auto resolved = resolve_playlist_entry(is_public, fetched->final_url, *chosen);
        if (!resolved) return tl::unexpected(resolved.error());
        next = std::move(*resolved);
    }
    return tl::unexpected(std::string("hls: a multivariant playlist names another"));
}

std::optional<std::pair<std::vector<std::uint8_t>, ts::TsAudioKind>> segment_audio(
    std::optional<ts::TsDemuxState>& demux, const std::string& segment) {
    const auto bytes = hls_bytes(segment);
    // An engaged demux means transport stream segments. Its state persists between calls, so what
    // it learned from one segment serves the next; the audio may come out empty even though the
    // kind is known.
    if (demux) {
        std::vector<std::uint8_t> audio;
        ts::extract_audio(*demux, bytes, audio);
        if (!demux->audio) return std::nullopt;
        return std::pair{std::move(audio), demux->audio->kind};
    }
    // Packed audio may start with an ID3 tag, which has to go before the kind can be read from the
    // first audio bytes.
    const auto audio = hls::skip_id3(bytes);
    const auto kind = hls::packed_audio_kind(audio);
    if (!kind) return std::nullopt;
    return std::pair{std::vector<std::uint8_t>(audio.begin(), audio.end()), *kind};
}

namespace {

// The sequence number to go on from in a fresh playlist.
std::uint64_t resume_point(const HlsFeed& feed, const hls::Media& playlist) {
    // Needs at least one segment, which feed_segments checks first. The last fed URI is trusted
    // over the numbers, as a server may renumber its playlist; the numbers decide when that URI is
    // gone.
    const auto& segments = playlist.segments;
    const std::uint64_t a = feed.next_seq;
    if (feed.last_segment_uri) {
        for (std::size_t i = segments.size(); i-- > 0;) {
            if (segments[i].uri != *feed.last_segment_uri) continue;
            // If the last fed URI is now followed by sequence 13 while next_seq is 41, the feed
            // goes on at 13. If it is the newest entry, nothing has been added and next_seq stays.
            return i + 1 == segments.size() ? a : segments[i + 1].sequence;
        }
    }
    const bool some_newer =
        std::ranges::any_of(segments, [a](const hls::HlsSegment& s) { return s.sequence >= a; });
    // With next_seq 20, a playlist starting at 25 resumes at 25, as 20 to 24 have left the window;
    // one starting at 18 keeps 20.
    if (some_newer) return std::max(a, segments.front().sequence);
    // All numbers lie below next_seq, so the numbering began anew. Resuming at the third segment
    // from the end stays near the live edge with some reserve: of 100 to 105, it picks 103.
    // Shorter lists start at their first.
    return segments[segments.size() >= 3 ? segments.size() - 3 : 0].sequence;
}

}  // namespace

// Returns how many segments were pushed. On an error, those pushed earlier in the call stay in the
// buffer and in the feed's totals.
tl::expected<std::size_t, std::string> feed_segments(const LiveContext& context, HlsFeed& feed,
                                                     const hls::Media& playlist, Timeshift& buffer) {
    if (playlist.segments.empty()) return std::size_t{0};
    const std::uint64_t resume = resume_point(feed, playlist);
    if (resume != feed.next_seq) {
        log::warn(kLiveLogTarget, "hls: picked the stream up again", {{"from", feed.next_seq}, {"to", resume}});
        feed.next_seq = resume;
    }
    std::size_t fed = 0;
    for (const hls::HlsSegment& segment : playlist.segments) {
        if (segment.sequence < feed.next_seq) continue;
        // Asked again for each segment, since the buffer may have ended during the previous fetch.
        if (buffer.end_state()) return fed;
        auto url = resolve_playlist_entry(feed.is_public, feed.playlist_url, segment.uri);
        if (!url) return tl::unexpected(url.error());
        auto fetched = fetch_capped(context, feed.client, *url, kSegmentCap);
        if (!fetched) return tl::unexpected(fetched.error());
        auto audio = segment_audio(feed.ts_demux, fetched->body);
        if (!audio) return tl::unexpected(std::string("hls: a segment carries no audio Larkspin can decode"));
        // One buffer holds one codec, so a change finishes it with a reason instead of mixing
        // formats. This returns a count, not an error; the end state carries the failure.
        if (audio->second != feed.codec) {
            const std::string reason = "hls: the stream changed from " + std::string(ts::format_hint(feed.codec)) +
                                       " to " + std::string(ts::format_hint(audio->second));
            log::warn(kLiveLogTarget, "hls stream ended", {{"reason", reason}});
            buffer.finish(TimeshiftEnd::failed(reason));
            return fed;
        }
        if (audio->first.empty()) return tl::unexpected(std::string("hls: a segment carried no audio"));
        buffer.push(audio->first);
        // The position moves only after the push, so a segment whose fetch or extraction failed is
        // tried again on the next call if still listed.
        feed.next_seq = segment.sequence + 1;
        feed.last_segment_uri = segment.uri;
        feed.fed_seconds += segment.duration;
        feed.fed_bytes += audio->first.size();
        // An average over everything fed so far: 160000 bytes in 10 seconds give 16000 bytes per
        // second. The guard avoids dividing by zero when durations are given as 0.
        if (feed.fed_seconds > 0.0) buffer.set_byte_rate(static_cast<double>(feed.fed_bytes) / feed.fed_seconds);
        ++fed;
    }
    return fed;
}

}  // namespace larkspin::live
