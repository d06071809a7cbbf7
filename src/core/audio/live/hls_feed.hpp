#pragma once
// The network side of an HLS station: fetching playlists and segments under
// their size caps, following one multivariant level to the rendition to play,
// keeping public playlists from naming addresses inside the user's network, and
// feeding the audio of each new segment into the time-shift buffer.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "core/audio/live/live_context.hpp"
#include "core/http/client.hpp"
#include "core/playback/hls/playlist.hpp"
#include "core/playback/hls/ts/demux.hpp"
#include "core/playback/live/timeshift.hpp"

namespace larkspin::live {

inline constexpr std::uint64_t kPlaylistCap = 1'048'576;
inline constexpr std::uint64_t kSegmentCap = 16'777'216;
inline constexpr std::string_view kNoDecodableAudio = "hls: the stream carries no audio Larkspin can decode";
inline constexpr std::string_view kPrivateEntry = "hls: a public playlist names a private address";

// What the poller keeps for one stream; owned by its thread.
struct HlsFeed {
    std::string playlist_url;                     // final address of the media playlist
    std::optional<std::string> last_segment_uri;  // as written in the playlist
    std::optional<ts::TsDemuxState> ts_demux;     // present for transport-stream segments
    http::Client client;
    std::uint64_t next_seq = 0;
    double fed_seconds = 0.0;
    std::uint64_t fed_bytes = 0;
    bool is_public = false;
    ts::TsAudioKind codec = ts::TsAudioKind::Aac;
};

// The stream client's redirect rule: the station rule (at most 10 addresses in
// the chain, then "too many redirects"; a public stream follows only public
// http(s) addresses, a private one any http(s) address; anything else is not
// followed). Pure.
tl::expected<http::RedirectAction, std::string> hls_redirect_policy(bool is_public,
                                                                    const http::RedirectAttempt& attempt);

// The longest one playlist or segment request may take, its body included.
inline constexpr std::chrono::milliseconds kHlsRequestLimit{30'000};

// The stream's client: the player's user agent, 10 s to connect, `request_limit`
// for each whole request, redirects as the station rule allows and, for a public
// stream, no connection to an address that is not public. Once `stop` is
// requested its waits end.
tl::expected<http::Client, std::string> hls_client(bool is_public, std::stop_token stop = {},
                                                   std::chrono::milliseconds request_limit = kHlsRequestLimit);

struct Fetched {
    std::string body;
    std::string final_url;
};
// GET `url` with at most `cap` body bytes. Errors: "offline mode is enabled",
// "http get: …", "http status …", "http read: …", "answer larger than N bytes".
tl::expected<Fetched, std::string> fetch_capped(const LiveContext& context, const http::Client& client,
                                               const std::string& url, std::uint64_t cap);

// `uri` joined onto `playlist_url`; http or https only, and public when `is_public`.
tl::expected<std::string, std::string> resolve_playlist_entry(bool is_public, const std::string& playlist_url,
                                                              const std::string& uri);

// The media playlist at `url`, through at most one multivariant level, with the
// address it was finally fetched from.
tl::expected<std::pair<std::string, hls::Media>, std::string> resolve_media_playlist(const LiveContext& context,
                                                                                     const http::Client& client,
                                                                                     bool is_public,
                                                                                     const std::string& url);

// The audio of one segment and its kind, through the feed's demultiplexer when it
// has one; none when it carries nothing decodable.
std::optional<std::pair<std::vector<std::uint8_t>, ts::TsAudioKind>> segment_audio(
    std::optional<ts::TsDemuxState>& demux, const std::string& segment);

// Feeds the playlist's new segments into the buffer; the count fed, or the error
// that stopped it (the failed segment is tried again at the next poll).
tl::expected<std::size_t, std::string> feed_segments(const LiveContext& context, HlsFeed& feed,
                                                     const hls::Media& playlist, Timeshift& buffer);

}  // namespace larkspin::live
