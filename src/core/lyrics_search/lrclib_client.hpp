#pragma once
// The client of LRCLIB's "get" endpoint: the lyrics of one track by artist,
// title, album and length. Its own HTTP settings (a 5 s connect and 15 s total
// time-out, the client's default redirect handling); answers are read under the
// lyrics search's 4 MiB cap (kBodyCap) so a broken server cannot fill memory.
// No key, no state; never retries. Usable from any thread; each call blocks its caller.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/http/client.hpp"
#include "core/lyrics_search/lrclib_outcome.hpp"
#include "core/lyrics_search/lrclib_records.hpp"
#include "core/metadata/http_base.hpp"

namespace larkspin::lyrics_search {

struct LrclibConfig {
    std::string get_endpoint = "https://lrclib.net/api/get";
    std::chrono::milliseconds connect_timeout{5'000};
    std::chrono::milliseconds timeout{15'000};
    metadata::OfflineCheck is_offline;
};

// "Larkspin/0.1 (" + homepage + ")".
std::string lrclib_user_agent();

// A failed request: how it failed (what the back-off gate needs) and the text,
// which never carries the request address or its query.
struct LrclibError {
    HttpFailureKind kind = HttpFailureKind::Connect;
    std::string text;
    bool offline = false;  // refused before anything was sent
    const std::string& display() const noexcept { return text; }
};

class LrclibClient {
public:
    explicit LrclibClient(LrclibConfig config = {});

    // The query pairs in this order: artist_name, track_name, duration (whole
    // seconds, 0 when unknown), and album_name only for a non-empty album.
    // None when LRCLIB has no lyrics for the track (404).
    tl::expected<std::optional<LrclibResponse>, LrclibError> get(std::string_view artist, std::string_view track,
                                                                 std::optional<std::string_view> album,
                                                                 std::uint64_t duration_secs) const;

private:
    LrclibConfig config_;
    http::Client http_;
};

// What the back-off gate records for a result; none when nothing was sent.
std::optional<LrclibOutcome> lrclib_outcome(
    const tl::expected<std::optional<LrclibResponse>, LrclibError>& result);

}  // namespace larkspin::lyrics_search
