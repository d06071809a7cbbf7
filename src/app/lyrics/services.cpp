/*
 * Supplies the lyrics search with its default configuration and one lazily built HTTP client,
 * handed out as copies from a slot under a mutex.
 */
#include "app/lyrics/services.hpp"

#include "app/preferences/offline.hpp"

namespace larkspin::lyrics {

std::shared_ptr<LyricsServices> LyricsServices::with_defaults() {
    lyrics_search::LrclibConfig lrclib;
    lrclib.is_offline = [] { return offline::is_offline(); };
    return std::make_shared<LyricsServices>(lyrics_search::SearchSettings{}, std::move(lrclib));
}

tl::expected<lyrics_search::Client, std::string> LyricsServices::http_client() {
    // Held through the build as well, so that two first callers cannot both build a client. A
    // failure leaves the slot empty, which is what lets the next call try again.
    std::lock_guard lock(client_mutex_);
    if (client_) return *client_;
    auto built = lyrics_search::build_client(search_);
    if (!built) return tl::unexpected(client_init_failure(built.error()));
    client_ = *built;
    return std::move(*built);
}

std::string client_init_failure(const lyrics_search::SyncedLyricsError& error) {
    return "lyrics client init failed: " + (error.http ? error.http->display() : error.message);
}

}  // namespace larkspin::lyrics
