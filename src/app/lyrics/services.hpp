#pragma once
// Where the online lyrics services live, and the one HTTP client of the lyrics
// search, built on first use. Start-up keeps one in the managed state with the
// public addresses; tests point the addresses at loopback peers.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/lyrics_search/client.hpp"
#include "core/lyrics_search/lrclib_client.hpp"
#include "core/lyrics_search/settings.hpp"

namespace larkspin::lyrics {

// Any thread; the client slot is guarded by its own mutex, held only while the
// client is looked up or built.
class LyricsServices {
public:
    LyricsServices(lyrics_search::SearchSettings search, lyrics_search::LrclibConfig lrclib)
        : search_(std::move(search)), lrclib_(std::move(lrclib)) {}
    LyricsServices(const LyricsServices&) = delete;
    LyricsServices& operator=(const LyricsServices&) = delete;

    // The public services, with the offline flag as LRCLIB's offline check.
    static std::shared_ptr<LyricsServices> with_defaults();

    const lyrics_search::LrclibConfig& lrclib() const { return lrclib_; }

    // The search client, built on the first call; a failed build is tried again
    // at the next call ("lyrics client init failed: " and the cause).
    tl::expected<lyrics_search::Client, std::string> http_client();

private:
    lyrics_search::SearchSettings search_;
    lyrics_search::LrclibConfig lrclib_;
    std::mutex client_mutex_;
    std::optional<lyrics_search::Client> client_;
};

// Why the search client could not be built: "lyrics client init failed: " and
// the HTTP library's own text, without the wording of a failed request.
std::string client_init_failure(const lyrics_search::SyncedLyricsError& error);

}  // namespace larkspin::lyrics
