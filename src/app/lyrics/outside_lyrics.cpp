/*
 * Finds lyrics for a track by path, artist and title by trying a local read and the radio lookup
 * in turn. fetch_file_lyrics reads the preference first, since it decides which lookup runs first,
 * and a failed read of it ends the call before either lookup.
 */
#include "app/lyrics/outside_lyrics.hpp"

#include "app/external_playback/resolve_path.hpp"
#include "app/lyrics/cache.hpp"
#include "app/lyrics/local_sources.hpp"
#include "app/lyrics/radio_lyrics.hpp"
#include "app/lyrics/settings.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/lyrics/detect_format.hpp"

namespace larkspin::lyrics::file_lyrics {

std::optional<LyricsResult> local_lyrics_for_path(const std::optional<std::filesystem::path>& path,
                                                  std::int64_t track_id) {
    // The network check must come before the read, so that no file access is tried on such a path.
    if (!path || netlib_uri::is_network_uri_bytes(path->native())) return std::nullopt;
    auto found = lyrics_local::read_local_lyrics(path->native());
    if (!found) return std::nullopt;
    // The format is detected from the text itself, and no provider is given.
    return lyrics_cache::stored_result(track_id, found->text, detect_format(found->text), found->source, std::nullopt);
}

tl::expected<std::optional<LyricsResult>, AppError> fetch_file_lyrics(LyricsServices& services, db::Pool& pool,
                                                                      const external_playback::FileSession* files,
                                                                      std::string_view path, std::string_view artist,
                                                                      std::string_view title, std::int64_t track_id) {
    auto prefer_online = lyrics_settings::read_prefer_lrclib(pool);
    if (!prefer_online) return tl::unexpected(std::move(prefer_online.error()));
    // A lambda, so the path is resolved and the file read only when the local turn comes.
    auto local = [&] {
        return local_lyrics_for_path(external_playback::external_queue::resolve_path(files, path), track_id);
    };
    if (!*prefer_online) {
        if (auto found = local()) return found;
        return radio::find_radio_lyrics(services, pool, artist, title, track_id);
    }
    auto online = radio::find_radio_lyrics(services, pool, artist, title, track_id);
    if (online && *online) return online;
    // Reached after a radio miss and a radio error alike; without local lyrics, `online` goes back
    // unchanged and still tells the two apart.
    if (auto found = local()) return found;
    return online;
}

}  // namespace larkspin::lyrics::file_lyrics
