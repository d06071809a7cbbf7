/*
 * Turns a pasted Deezer playlist reference into a playlist of the active profile. The entry point
 * parses the link, follows it over the network when it is a short link, then asks the API for the
 * title and for one page of tracks after another. The tracks become ImportEntry values and go to
 * import_entries, which does the matching and the database work. Since that call comes last, a
 * failure in an earlier step returns before a playlist exists. The short-link origins are read
 * once and serve both the parsing and the redirect checks.
 */
#include "app/playlists/import/deezer_import.hpp"

#include <chrono>
#include <memory>

#include "app/library/services/picks/list_filters.hpp"
#include "app/playlists/import/deezer_api.hpp"
#include "app/playlists/import/deezer_link.hpp"
#include "app/playlists/import/import_entries.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/preferences/offline.hpp"
#include "app/preferences/setting_table.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/base/seconds_to_millis.hpp"
#include "core/http/redirect_policies.hpp"
#include "core/playlist_import/import_errors.hpp"
#include "core/repository/placeholders.hpp"
#include "core/text/http_url.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::playlists {
namespace {

using namespace playlist_import;

constexpr std::chrono::milliseconds kPageGap{150};
constexpr std::chrono::milliseconds kShortLinkTimeout{10'000};
constexpr std::size_t kPageSize = 100;

AppError import_error(std::string_view kind, std::string_view detail) {
    return AppError::other(import_error_text(kind, detail));
}

// A failed read, a missing value and a blank value all give the fallback. A stored value is
// returned as it was saved, untrimmed; the trimming serves the test for blank alone.
std::string setting_or(const AppState& state, std::string_view key, std::string_view fallback) {
    auto stored = preferences::read_app_setting(state.app_pool(), key);
    if (stored && *stored && !text::trim_white_space(**stored).empty()) return **stored;
    return std::string(fallback);
}

// Follows the short link, through Deezer's own hosts and the short-link origins
// only, until it names a playlist page, without loading that page itself.
tl::expected<std::uint64_t, AppError> resolve_short_link(const std::string& url,
                                                          const std::vector<std::string>& origins) {
    // Shared because the hook is moved into the client with the options, while this function reads
    // the address after send returns.
    auto lands_on = std::make_shared<std::optional<std::string>>();
    http::ClientOptions options;
    options.user_agent = std::string(deezer_api::kUserAgent);
    options.connect_timeout = kShortLinkTimeout;
    options.wait_timeout = kShortLinkTimeout;
    // The whole exchange too: a server that trickles its answer never trips a
    // single wait.
    options.total_timeout = kShortLinkTimeout;
    // A target passes when is_deezer_link takes it or when it parses as a playlist reference; the
    // second test lets in the configured short-link origins.
    options.redirect_policy = [origins](const http::RedirectAttempt& hop) {
        return http::deezer_link_redirect(hop, [&origins](std::string_view target) {
            return text::is_deezer_link(target) || deezer::parse_playlist_reference(target, origins).has_value();
        });
    };
    options.redirect_hook = [lands_on, origins](const http::RedirectAttempt& hop)
        -> tl::expected<http::RedirectAction, std::string> {
        const auto link = deezer::parse_playlist_reference(hop.next, origins);
        // Only a numeric id ends the chase. A hop to another short link parses too, but as a
        // ShortLink, so it is followed further.
        if (!link || !std::holds_alternative<std::uint64_t>(*link)) return http::RedirectAction::Follow;
        *lands_on = std::string(hop.next);
        return http::RedirectAction::Stop;
    };
    auto client = http::Client::create(std::move(options));
    if (!client) return tl::unexpected(import_error("http client build failed", client.error().display()));
    auto response = client->send(http::Request{"GET", url, {}, std::nullopt});
    if (!response) return tl::unexpected(import_error(kImportUnreachable, response.error().display()));
    // The address noted by the hook wins, since the exchange was stopped before that page was
    // loaded. Without a stop, the address the exchange ended on is parsed instead, and a short
    // link or another page there is refused.
    const std::string final_address = lands_on->value_or(response->final_url());
    const auto link = deezer::parse_playlist_reference(final_address, origins);
    if (!link || !std::holds_alternative<std::uint64_t>(*link))
        return tl::unexpected(import_error(kImportNotDeezerLink, "the share link does not lead to a playlist"));
    return std::get<std::uint64_t>(*link);
}

ImportEntry entry_from_deezer_track(deezer_api::PlaylistTrack track) {
    ImportEntry entry;
    entry.title = std::move(track.title);
    entry.duration_ms = base::seconds_to_millis(track.duration_s);
    // A blank artist or album stays unset, so that import_entries receives an absent value rather
    // than one made of spaces.
    if (track.artist && !text::trim_white_space(*track.artist).empty()) entry.artist = std::move(track.artist);
    if (track.album && !text::trim_white_space(*track.album).empty()) entry.album = std::move(track.album);
    if (track.isrc) entry.isrc = playlist_placeholder::normalize_isrc(*track.isrc);
    return entry;
}

}  // namespace

tl::expected<PlaylistImportResult, AppError> import_playlist_deezer(const AppState& state, std::string_view link) {
    if (offline::is_offline()) return tl::unexpected(import_error(kImportOffline, "offline mode is enabled"));

    const auto origins = deezer_link::short_link_origins(
        setting_or(state, deezer_link::kShortLinkOriginsKey, deezer_link::kDefaultShortLinkOrigins));
    const auto parsed = deezer::parse_playlist_reference(link, origins);
    if (!parsed) return tl::unexpected(import_error(kImportNotDeezerLink, text::trim_white_space(link)));
    std::uint64_t id = 0;
    if (const auto* short_link = std::get_if<deezer_link::ShortLink>(&*parsed)) {
        auto resolved = resolve_short_link(short_link->url, origins);
        if (!resolved) return tl::unexpected(std::move(resolved.error()));
        id = *resolved;
    } else {
        id = std::get<std::uint64_t>(*parsed);
    }

    auto api = deezer_api::Api::create(setting_or(state, preferences::setting::deezer_api_base.key, metadata::kDefaultDeezerApiBase));
    if (!api) return tl::unexpected(AppError::other(deezer_error_text(api.error())));
    auto title = api->playlist_title(id);
    if (!title) return tl::unexpected(AppError::other(deezer_error_text(title.error())));

    std::vector<deezer_api::PlaylistTrack> tracks;
    for (;;) {
        // The number of tracks held so far tells the API where to go on: after pages of 100 and 80
        // tracks, the third request passes 180.
        auto page = api->tracks_page(id, tracks.size());
        if (!page) return tl::unexpected(AppError::other(deezer_error_text(page.error())));
        const bool empty_page = page->tracks.empty();
        for (auto& track : page->tracks) tracks.push_back(std::move(track));
        // An empty page ends the loop even when it announces a next one: the count would not grow,
        // and the same page would be asked for again without end.
        if (!page->has_next || empty_page || tracks.size() >= kMaxImportEntries) break;
        // The API's rate limit: never more than a page every 150 ms.
        clock::sleep_for(kPageGap);
    }
    // The limit is tested between pages, so the last page can overshoot it. The cut comes before
    // titled_tracks, so a track left out there has still used up a place.
    if (tracks.size() > kMaxImportEntries) tracks.resize(kMaxImportEntries);

    std::vector<ImportEntry> entries;
    for (auto& track : library::playlist_import::titled_tracks(std::move(tracks)))
        entries.push_back(entry_from_deezer_track(std::move(track)));
    if (entries.empty()) return tl::unexpected(import_error(kImportEmpty, "the playlist has no entry"));
    // The id makes the fallback name, for instance "Deezer 123", which import_entries uses when
    // the title is blank.
    return import_entries(state, "Deezer " + std::to_string(id), entries, *title, ImportSource::Deezer);
}

}  // namespace larkspin::playlists
