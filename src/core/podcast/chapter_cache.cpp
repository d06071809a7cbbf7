/*
 * Holds the rules for an episode's chapters: reading and writing the stored list, choosing between
 * three sources, and deciding whether to look again or to search the audio for ID3 chapters. Both
 * stored forms pass through tidy_chapters after parsing, whereas choose_chapters only normalises
 * what it is given. The functions share no state; is_fresh alone reads the clock.
 */
#include "core/podcast/chapter_cache.hpp"

#include <array>

#include "core/base/clock.hpp"
#include "core/base/strings.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/url_parse.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::podcast {

namespace {

// Keep the entries of both lists in lower case, since they are compared with a lowered type.
constexpr std::array<std::string_view, 5> kMp3Types = {"audio/mpeg", "audio/mp3", "audio/mpeg3", "audio/x-mp3",
                                                       "audio/x-mpeg"};
// Types that say nothing of the format: the address's extension decides.
constexpr std::array<std::string_view, 3> kVagueTypes = {"audio/*", "binary/octet-stream", "application/octet-stream"};

// Tests the path of the parsed address alone, with case ignored: "/ep1.MP3" passes. An address
// that does not parse counts as no match.
bool has_mp3_extension(std::string_view address) {
    const auto url = text::parse_url(address);
    if (!url) return false;
    const auto path = base::to_lower_ascii(url->path);
    return path.size() > 3 && path.ends_with(".mp3");
}

bool listed(const auto& list, std::string_view value) {
    for (const auto entry : list)
        if (entry == value) return true;
    return false;
}

}  // namespace

std::optional<Cached> parse_cached(std::string_view text) {
    if (text.size() > kStoredChaptersLimit) return std::nullopt;
    auto cached = wire::from_json<Cached>(text);
    if (!cached) return std::nullopt;
    cached->chapters = tidy_chapters(std::move(cached->chapters));
    // A cache that tidying empties counts as absent, which keeps the rule that a Cached has
    // chapters.
    if (cached->chapters.empty()) return std::nullopt;
    return std::move(*cached);
}

std::vector<Chapter> parse_inline_chapters(std::string_view text) {
    if (text.size() > kStoredChaptersLimit) return {};
    auto chapters = wire::from_json<std::vector<Chapter>>(text);
    if (!chapters) return {};
    return tidy_chapters(std::move(*chapters));
}

std::optional<Cached> choose_chapters(const std::optional<std::vector<Chapter>>& json, std::vector<Chapter> inline_list,
                                      std::vector<Chapter> id3) {
    // Emptiness is judged after normalising, so a JSON list whose titles are all empty gives way
    // to the inline one.
    if (json) {
        auto chosen = normalise_chapters(*json);
        if (!chosen.empty()) return Cached{ChapterSource::Json, std::move(chosen)};
    }
    if (auto chosen = normalise_chapters(std::move(inline_list)); !chosen.empty())
        return Cached{ChapterSource::Inline, std::move(chosen)};
    if (auto chosen = normalise_chapters(std::move(id3)); !chosen.empty())
        return Cached{ChapterSource::Id3, std::move(chosen)};
    return std::nullopt;
}

std::string cache_text(const Cached& cached) { return wire::to_json(cached); }

bool is_fresh(std::optional<std::int64_t> checked_at_ms) {
    if (!checked_at_ms) return false;
    const std::int64_t now = clock::now_ms();
    // Saturating: a checked-at time far in the past or the future must not wrap.
    std::int64_t age = 0;
    // With a positive clock, only a very negative checked-at time overflows; the comparison then
    // gives false, so the look counts as old.
    if (__builtin_sub_overflow(now, *checked_at_ms, &age)) return *checked_at_ms > now;
    // A future time gives a negative age and so passes. An age of 86,399,999 is fresh, 86,400,000
    // is not.
    return age < kChapterFreshnessMs;
}

bool looks_like_mp3(const std::optional<std::string>& mime_type, std::string_view address) {
    if (!mime_type) return true;
    std::string_view type(*mime_type);
    // Without a semicolon find returns npos and substr keeps the whole text. "Audio/MPEG; x=1"
    // ends up as "audio/mpeg".
    type = type.substr(0, type.find(';'));
    const auto lowered = base::to_lower_ascii(text::trim_white_space(type));
    if (listed(kMp3Types, lowered)) return true;
    // The extension counts only for the vague types; a specific type outside the MP3 list is
    // refused even if the address ends in ".mp3".
    if (listed(kVagueTypes, lowered)) return has_mp3_extension(address);
    return false;
}

std::optional<std::string> id3_candidate(const std::optional<std::string>& address,
                                         const std::optional<std::string>& mime_type) {
    // The address is tested first because the call dereferences it.
    if (!address || !looks_like_mp3(mime_type, *address)) return std::nullopt;
    return address;
}

std::string blocked_failure(bool podcasts_enabled) { return podcasts_enabled ? "offline" : "disabled"; }

std::string failure_or_blocked(const std::optional<std::string>& recorded, bool podcasts_enabled) {
    return recorded ? *recorded : blocked_failure(podcasts_enabled);
}

}  // namespace larkspin::podcast
