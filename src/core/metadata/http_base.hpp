#pragma once
// What every client of a public metadata service shares: the one way to build
// its HTTP client (user agent, a time-out for the whole exchange, redirects kept
// within the origin of the first request), the one capped body reader, and the
// caps the clients pass to it. Service clients are small values built where
// they are needed; nothing here keeps state.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/http/client.hpp"

namespace larkspin::metadata {

// JSON answers of Deezer, Last.fm, ListenBrainz and TheAudioDB, MusicBrainz
// searches and the ListenBrainz error text.
inline constexpr std::uint64_t kJsonAnswerCap = 2'097'152;
// MusicBrainz release lookups and the album acceptance of enrichment decisions.
inline constexpr std::uint64_t kReleaseLookupCap = 8'388'608;
// A Cover Art Archive cover.
inline constexpr std::uint64_t kCoverDownloadCap = 16'777'216;

// The product's homepage, named in the user agents of LRCLIB, MusicBrainz and
// the release radar so the services can reach whoever runs the client; the
// same address the audio streams' user agent names.
inline constexpr std::string_view kProductHomepage = "https://larkspin.app";

// The text every metadata client refuses with while the program is offline.
inline constexpr std::string_view kOfflineText = "offline mode is enabled";

// Whether the user switched the program offline; the app passes
// offline::is_offline. Empty: never offline. Asked on the calling thread before
// each request; a request already sent is never cut.
using OfflineCheck = std::function<bool()>;
bool offline_now(const OfflineCheck& is_offline);

// 200 to 299.
constexpr bool is_success_status(int status) noexcept { return status >= 200 && status <= 299; }

// A client that sends `user_agent`, gives up on an exchange after `timeout`
// (reading the body included) and follows redirects by the same-origin rule
// (http::same_origin_redirect: at most 10, only within the first request's
// scheme, host and port; any other target hands the 3xx answer to the caller).
// Building fails only when libcurl cannot start, which is a fatal internal
// error: the process logs it and aborts.
http::Client build_http_client(std::string_view user_agent, std::chrono::milliseconds timeout);

// The options build_http_client starts from, for a client that changes some
// (the cover archive's own redirect rule), and the build itself.
http::ClientOptions metadata_client_options(std::string_view user_agent, std::chrono::milliseconds timeout);
http::Client build_http_client(http::ClientOptions options);

struct CappedBodyError {
    enum class Kind : std::uint8_t {
        Http,      // reading the body failed; `text` without any request address
        TooLarge,  // the declared or received length passed `limit`
    };
    Kind kind = Kind::Http;
    std::string text;
    std::uint64_t limit = 0;  // the caller's limit, not the body's size
    http::Error::Kind transport = http::Error::Kind::Transfer;  // Http: how the read failed
};

// The whole body, or TooLarge before any byte is read when the declared length
// exceeds `limit`, or as soon as the bytes received would. A body of exactly
// `limit` bytes is accepted. The status is not looked at. Blocks the calling
// thread; never holds more than `limit` bytes of the body.
tl::expected<std::string, CappedBodyError> read_capped_body(http::Response& response, std::uint64_t limit);

// The text of a failed status as the transport names it: "HTTP status client
// error (404 Not Found)", "HTTP status server error (503 Service Unavailable)".
std::string status_error_text(int status);

}  // namespace larkspin::metadata

namespace larkspin::error {

// The text of a transport error: its own text and its causes on one line, with
// no request address, query or credentials left in it.
std::string network_error_text(const http::Error& error);

}  // namespace larkspin::error
