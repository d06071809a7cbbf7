#pragma once
// The byte source through which the player reads an audio stream over HTTP or
// HTTPS: one GET and its body, seekable through range requests when the server
// offers them, with Icy metadata taken out of the audio and reported as titles,
// and the body recorded into the stream cache when the caller names a target.
//
// Owned by one thread at a time (the decoder thread, or a radio ingest thread);
// the title listener and the cache writes run on the thread that calls read.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/http/client.hpp"
#include "core/playback/http/cache_target.hpp"
#include "core/media/read_seek.hpp"

namespace larkspin::io {
class CachedFile;
}

namespace larkspin::http_source {

inline constexpr std::string_view kUserAgent = "Larkspin/2.4.0 (+https://larkspin.app)";
inline constexpr std::string_view kAcceptAudio = "audio/*,*/*;q=0.8";
inline constexpr std::uint64_t kCacheBudget = std::uint64_t{1} << 31;
inline constexpr std::size_t kReadBuffer = 8192;

// Called with every new stream title (absent when the station stops sending one).
using TitleListener = std::function<void(std::optional<std::string> title)>;

// How the source reaches the network; the defaults are the player's.
struct SourceOptions {
    // The process-wide offline switch; empty: never offline.
    std::function<bool()> offline;
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds wait_timeout{30'000};
    // Test servers only: lets a public-only client reach loopback.
    bool allow_loopback = false;
    // Refuse any hop or connected address that is not public.
    bool public_only = false;
    // Asked before each redirect is followed (the station's redirect rule); empty:
    // the client's own policy alone.
    http::RedirectHook redirect_hook;
    // The client's cancel check (http::ClientOptions::cancelled): lets the thread
    // that reads the stream be stopped while it waits for the network.
    std::function<bool()> cancelled;
    // Asks for the body from this byte on (a Range request) instead of from its
    // start: a broken body taken up where it broke. A server that answers with
    // the whole body (200) is taken at its word; `body_start` tells which it was.
    std::uint64_t start_at = 0;
};

class HttpSource final : public media::ReadSeek {
public:
    // Errors: "offline mode is enabled", "http client build: …", "http get: …",
    // "http status 404 Not Found"; with a start byte, the range answer's faults
    // as a seek words them.
    static tl::expected<std::unique_ptr<HttpSource>, std::string> open(std::string url,
                                                                       std::optional<TitleListener> title_listener,
                                                                       bool allow_seek,
                                                                       std::optional<CacheTarget> cache_target,
                                                                       SourceOptions options = {});
    ~HttpSource() override;

    media::Result<std::size_t> read(std::span<std::uint8_t> buffer) override;
    // Lands on 0 for a target before the start; at or past the end no request is
    // sent and reads answer 0.
    media::Result<std::uint64_t> seek(media::Whence whence, std::int64_t offset) override;
    std::optional<std::uint64_t> byte_length() override { return total_len_; }
    bool is_seekable() const override { return seekable_; }

    std::uint64_t metaint() const noexcept { return metaint_; }
    const std::optional<std::string>& content_type() const noexcept { return content_type_; }
    std::optional<std::uint32_t> icy_bitrate_kbps() const noexcept { return icy_bitrate_kbps_; }
    bool is_recording() const noexcept;
    // The length of the whole resource when the response announced it and
    // carries no in-band titles: a recording of known size rather than a live
    // station. None otherwise.
    std::optional<std::uint64_t> resource_length() const noexcept { return resource_length_; }
    // The byte of the resource the body began at: 0, or the start byte asked
    // for when the server answered the range.
    std::uint64_t body_start() const noexcept { return body_start_; }
    // Whether the server said it serves byte ranges.
    bool offers_ranges() const noexcept { return offers_ranges_; }

private:
    class BufferedBody;
    HttpSource();

    media::Result<std::size_t> read_plain(std::span<std::uint8_t> buffer);
    media::Result<std::size_t> read_icy(std::span<std::uint8_t> buffer);
    void report_title(std::optional<std::string> title);

    std::string url_;
    std::unique_ptr<http::Client> client_;
    std::function<bool()> offline_;
    std::mutex reader_lock_;  // guards reader_ only while it is read or replaced
    std::unique_ptr<BufferedBody> reader_;
    bool seekable_ = false;
    std::optional<std::uint64_t> total_len_;
    std::uint64_t pos_ = 0;
    bool at_end_ = false;
    std::optional<std::uint64_t> resource_length_;
    std::uint64_t body_start_ = 0;
    bool offers_ranges_ = false;
    std::uint64_t metaint_ = 0;
    std::uint64_t to_meta_ = 0;
    std::optional<std::string> last_title_;
    std::optional<TitleListener> title_listener_;
    std::optional<std::string> content_type_;
    std::optional<std::uint32_t> icy_bitrate_kbps_;
    std::unique_ptr<io::CachedFile> cache_;
};

// A stream URL as log records show it: scheme, host, a non-default port and the
// path, with the companion-server stream ticket replaced by "<ticket>"; no user,
// password, query or fragment. The text unchanged when it does not parse.
std::string redact_url(std::string_view url);

// The title of one Icy metadata block ("StreamTitle='…';"), none when it names
// none or an empty one.
std::optional<std::string> parse_stream_title(std::span<const std::uint8_t> block);

// The headers of a GET for an audio body from byte `start` on (Range is always sent).
std::map<std::string, std::string> stream_headers(std::uint64_t start);

}  // namespace larkspin::http_source

