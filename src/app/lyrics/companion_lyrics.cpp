/*
 * Finds lyrics for a track held on a remote server, asking that server first and the online
 * providers second. fetch_remote_lyrics() stops at once when offline; otherwise server_lyrics()
 * fetches and parses the server's sets, and structured_to_text() turns the best one into LRC or
 * plain text. Only when that gives nothing does the fallback chain run, using the artist and
 * title. Failures on either path are logged and returned as no lyrics, so a caller can't tell an
 * error from a miss.
 */
#include "app/lyrics/companion_lyrics.hpp"

#include <cstdio>
#include <variant>

#include "app/lyrics/cache.hpp"
#include "app/lyrics/online_chain.hpp"
#include "app/preferences/offline.hpp"
#include "app/remote/path_segment.hpp"
#include "core/logging/log.hpp"
#include "core/text/unicode_space.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::lyrics::remote_lyrics {

namespace {

constexpr std::string_view kRemoteLyricsLogTarget = "larkspin_lib::remote::lyrics";
constexpr std::string_view kRemoteFallbackLogTarget = "larkspin_lib::commands::lyrics::radio";

bool blank(std::string_view text) { return text::trim_white_space(text).empty(); }

// Blank lines may lack a start time, but a set of nothing but blank lines does not count as timed.
// "A" at 0 ms followed by an untimed empty line passes; "A" at 0 ms followed by an untimed "B"
// fails.
bool fully_timed(const StructuredLyricsDto& set) {
    bool any = false;
    for (const auto& line : set.line) {
        if (blank(line.value)) continue;
        if (!line.start) return false;
        any = true;
    }
    return any;
}

bool has_text(const StructuredLyricsDto& set) {
    for (const auto& line : set.line)
        if (!blank(line.value)) return true;
    return false;
}

// Hundredths are cut off, not rounded: 83,456 ms becomes "[01:23.45]". Negative starts are clamped
// to zero. Minutes are not wrapped into hours, so 6,000,000 ms gives "[100:00.00]".
std::string lrc_stamp(std::int64_t start_ms) {
    const std::int64_t s = start_ms < 0 ? 0 : start_ms;
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "[%02lld:%02lld.%02lld]", static_cast<long long>(s / 60000),
                  static_cast<long long>((s % 60000) / 1000), static_cast<long long>((s % 1000) / 10));
    return stamp;
}

std::optional<LyricsResult> server_lyrics(const CompanionLyricsAccess& access, std::string_view remote_track_id,
                                          std::int64_t track_id) {
    if (!access.for_active_profile) return std::nullopt;
    auto client = access.for_active_profile();
    if (!client) return std::nullopt;
    const auto path = lyrics_path(remote_track_id);
    if (!path) return std::nullopt;
    // Joins the request and the parsing into one result, so both kinds of failure reach the single
    // debug record below.
    auto parsed = [&]() -> tl::expected<LyricsListDto, std::string> {
        auto body = client->get(*path);
        if (!body) return tl::unexpected(std::move(body.error()));
        auto list = LyricsListDto::from_json(*body);
        if (!list) return tl::unexpected("malformed response body: " + list.error());
        return std::move(*list);
    }();
    if (!parsed) {
        log::debug(kRemoteLyricsLogTarget, "no server lyrics",
                   {{"failure", parsed.error()}, {"track", std::string(remote_track_id)}});
        return std::nullopt;
    }
    auto text = structured_to_text(parsed->structured_lyrics);
    if (!text) return std::nullopt;
    return lyrics_cache::stored_result(track_id, text->first, text->second ? Format::Lrc : Format::Plain,
                                       LyricsSource::Api, std::nullopt);
}

}  // namespace

// Two passes, so a fully timed set wins even when a plain one comes before it. If none qualifies,
// the first set with any text is used as plain text. A set marked synced with one untimed text
// line therefore loses all its stamps, since stamping only some lines would give a mixed document.
// The returned flag tells server_lyrics() which format to report.
std::optional<std::pair<std::string, bool>> structured_to_text(const std::vector<StructuredLyricsDto>& sets) {
    const StructuredLyricsDto* chosen = nullptr;
    bool timed = false;
    for (const auto& set : sets)
        if (set.synced && fully_timed(set)) {
            chosen = &set;
            timed = true;
            break;
        }
    if (chosen == nullptr)
        for (const auto& set : sets)
            if (has_text(set)) {
                chosen = &set;
                break;
            }
    if (chosen == nullptr) return std::nullopt;
    std::string text;
    for (const auto& line : chosen->line) {
        // In a timed set only blank lines can lack a start; they are kept without a stamp.
        if (timed && line.start) text += lrc_stamp(*line.start);
        text += line.value;
        text.push_back('\n');
    }
    // Drops just the newline added after the last line, so "A" and "B" give "A\nB".
    if (!text.empty()) text.pop_back();
    if (text.empty()) return std::nullopt;
    return std::pair{std::move(text), timed};
}

std::optional<std::string> lyrics_path(std::string_view remote_track_id) {
    auto segment = remote::client::encode_path_segment(remote_track_id);
    // An id that can't be encoded as a path segment yields no path, and server_lyrics() then
    // returns without sending a request.
    if (!segment) return std::nullopt;
    return "/api/v2/tracks/" + *segment + "/lyrics";
}

std::optional<LyricsResult> fetch_remote_lyrics(LyricsServices& services, const CompanionLyricsAccess& access,
                                                db::Pool* pool, std::string_view remote_track_id,
                                                std::string_view artist_text, std::string_view title_text,
                                                std::int64_t duration_ms, std::int64_t track_id) {
    // Comes before both lookups, so neither the server nor a provider is contacted while offline.
    if (offline::is_offline()) return std::nullopt;
    if (auto from_server = server_lyrics(access, remote_track_id, track_id)) return from_server;

    const std::string_view artist = text::trim_white_space(artist_text);
    const std::string_view title = text::trim_white_space(title_text);
    // The search needs both names after trimming, as well as a pool. A title of spaces only ends
    // here with no lyrics.
    if (artist.empty() || title.empty() || pool == nullptr) return std::nullopt;
    LyricsTrackContext context;
    context.title = std::string(title);
    context.artist_name = std::string(artist);
    context.duration_ms = duration_ms;
    auto outcome = online::fallback_chain(services, *pool, context);
    if (!outcome) {
        log::warn(kRemoteFallbackLogTarget, "remote lyrics fallback search failed",
                  {{"err", outcome.error().to_string()}});
        return std::nullopt;
    }
    auto* found = std::get_if<ChainFound>(&*outcome);
    // The chain can succeed without finding anything; that outcome is a plain miss and is not
    // logged here.
    if (found == nullptr) return std::nullopt;
    // Unlike a server answer, which carries no provider, this result names the one that supplied
    // the text.
    return lyrics_cache::stored_result(track_id, found->lyrics.text, online::format_of(found->lyrics.timing),
                                       LyricsSource::Api, lyrics_search::as_str(found->lyrics.provider));
}

}  // namespace larkspin::lyrics::remote_lyrics
