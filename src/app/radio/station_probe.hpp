#pragma once
// The probe of an address a user typed to add a station: the address is fetched
// and judged as an audio stream, a station playlist (followed one step to the
// stream it names) or an HLS playlist, and the playable address is answered with
// the station's name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/radio/catalogue_records.hpp"
#include "core/http/client.hpp"

namespace larkspin::radio {

// The verdict on one answer: play the address itself, read the body as a
// playlist, or not audio (with the normalised content type).
struct ContentKind {
    enum class Kind : unsigned char { Stream, Playlist, Other };
    Kind kind = Kind::Stream;
    std::string content_type;  // for Other
    bool operator==(const ContentKind&) const = default;
};

// The text trimmed and read as an absolute address, normalised (scheme and host
// in lower case, a default port dropped, "/" for an empty path). Not an address:
// "radio: not an http(s) url: <the reader's fault>"; another scheme or no host:
// the same label with the scheme.
tl::expected<std::string, AppError> parse_station_url(std::string_view text);

// The answer judged by its Content-Type (visible ASCII only, before any ";",
// trimmed, lower-cased) and the final address's text. Never fails.
ContentKind classify_content_type(const std::vector<http::Header>& headers, std::string_view url);

// The station name an answer carries in "icy-name": decoded lossily, trimmed,
// clipped to 200 characters; none when absent or blank.
std::optional<std::string> icy_name(const std::vector<http::Header>& headers);

// The address as the stream when `body` is an HLS playlist that reads; none
// when it is no HLS playlist; the reader's refusal as "radio: hls: …".
tl::expected<std::optional<std::string>, AppError> hls_stream(std::string_view body, std::string_view url);

// The whole probe: validation, offline mode, then at most two requests, one
// after the other. Blocking; the stream's body is never read.
tl::expected<RadioProbe, AppError> probe_station(std::string_view url_text);

}  // namespace larkspin::radio
