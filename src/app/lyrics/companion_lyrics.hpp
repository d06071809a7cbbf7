#pragma once
// Lyrics of a track streamed from the companion server: the lyric versions the
// server keeps for it, turned into one LRC or plain document; failing that, the
// online fallback chain by artist and title. Nothing is cached. Blocking.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/lyrics/companion_lyrics_records.hpp"
#include "app/lyrics/lyrics_result.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::lyrics {

class LyricsServices;

// The part of the companion-server client the lyrics lookup needs: one signed-in
// GET on the server's own API. Any thread.
class CompanionLyricsClient {
public:
    CompanionLyricsClient() = default;
    CompanionLyricsClient(const CompanionLyricsClient&) = delete;
    CompanionLyricsClient& operator=(const CompanionLyricsClient&) = delete;
    virtual ~CompanionLyricsClient() = default;

    // The body of a success answer to GET `path` ("/api/v2/..."), or the
    // failure's text: unreachable, or any non-success status (after the client's
    // own token refresh). Blocks for the exchange.
    virtual tl::expected<std::string, std::string> get(std::string_view path) = 0;
};

// Managed state: the client of the active profile's server; an empty finder, or
// one that gives none, means no server is configured (or signed in).
struct CompanionLyricsAccess {
    std::function<std::shared_ptr<CompanionLyricsClient>()> for_active_profile;
};

}  // namespace larkspin::lyrics

namespace larkspin::lyrics::remote_lyrics {

// The first synced version whose every non-blank line has a start, rendered
// with "[mm:ss.cc]" stamps (synced flag set); else the first version with a
// non-blank line, as plain lines; none when no version has one.
std::optional<std::pair<std::string, bool>> structured_to_text(const std::vector<StructuredLyricsDto>& sets);

// "/api/v2/tracks/<id as one percent-encoded path segment>/lyrics"; none for an
// id that cannot be one segment (empty, "." or "..").
std::optional<std::string> lyrics_path(std::string_view remote_track_id);

// The server step unless offline (a refused id or no client skips it silently;
// a failure is logged at debug level), then the fallback chain by the trimmed
// artist and title. Never fails once its arguments are read.
std::optional<LyricsResult> fetch_remote_lyrics(LyricsServices& services, const CompanionLyricsAccess& access,
                                                db::Pool* pool, std::string_view remote_track_id,
                                                std::string_view artist, std::string_view title,
                                                std::int64_t duration_ms, std::int64_t track_id);

}  // namespace larkspin::lyrics::remote_lyrics
