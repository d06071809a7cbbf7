#pragma once
// What the chapter look of an episode keeps and answers: the cache stored in the
// episode row ("chapters_cache"), the answer record, and the small pure rules
// that decide between the three places chapters come from.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/podcast/chapter.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::podcast {

// Stored texts longer than this count as absent.
inline constexpr std::size_t kStoredChaptersLimit = 4'194'304;
// A look younger than this is not repeated.
inline constexpr std::int64_t kChapterFreshnessMs = 86'400'000;

// Where a chapter list came from, in order of preference.
enum class ChapterSource : std::uint8_t { Json, Inline, Id3 };

constexpr auto describe(wire::Tag<ChapterSource>) {
    return wire::enumeration<ChapterSource>(
               "ChapterSource",
               {{ChapterSource::Json, "json"}, {ChapterSource::Inline, "inline"}, {ChapterSource::Id3, "id3"}})
        .accepting_single_key_object();
}

// The text of "chapters_cache": the chosen list, never empty.
struct Cached {
    ChapterSource source = ChapterSource::Json;
    std::vector<Chapter> chapters;
    bool operator==(const Cached&) const = default;
};

constexpr auto describe(wire::Tag<Cached>) {
    return wire::record<Cached>("Cached", wire::field("source", &Cached::source),
                                wire::field("chapters", &Cached::chapters));
}

// The answer of the chapter look of one episode.
struct EpisodeChapters {
    std::vector<Chapter> chapters;          // empty when none were found
    std::optional<ChapterSource> source;    // none with an empty list
    std::optional<std::string> failure;     // why nothing was found; none with chapters
    bool operator==(const EpisodeChapters&) const = default;
};

constexpr auto describe(wire::Tag<EpisodeChapters>) {
    using T = EpisodeChapters;
    return wire::record<T>("EpisodeChapters", wire::field("chapters", &T::chapters), wire::field("source", &T::source),
                           wire::field("failure", &T::failure));
}

// The stored cache, tidied; none when too long, unreadable or empty after tidying.
std::optional<Cached> parse_cached(std::string_view text);

// The feed's inline chapters as stored, tidied; empty when too long or unreadable.
std::vector<Chapter> parse_inline_chapters(std::string_view text);

// The first non-empty list of the JSON document's (none counts as empty), the
// inline and the ID3 chapters, each normalised, with its source; none when all
// are empty.
std::optional<Cached> choose_chapters(const std::optional<std::vector<Chapter>>& json, std::vector<Chapter> inline_list,
                                      std::vector<Chapter> id3);

// The text written to "chapters_cache".
std::string cache_text(const Cached& cached);

// Whether a look at `checked_at_ms` is younger than a day by the program's clock
// (one in the future counts as young); none is never fresh.
bool is_fresh(std::optional<std::int64_t> checked_at_ms);

// Whether audio of this MIME type (parameters and case aside) and address is
// MP3, the only audio looked into for ID3 chapters. Without a type: yes.
bool looks_like_mp3(const std::optional<std::string>& mime_type, std::string_view address);

// The enclosure address when there is one and it looks like MP3.
std::optional<std::string> id3_candidate(const std::optional<std::string>& address,
                                         const std::optional<std::string>& mime_type);

// Why a look that may not fetch found nothing: "disabled", else "offline".
std::string blocked_failure(bool podcasts_enabled);

// A failure already recorded wins over the blocked one.
std::string failure_or_blocked(const std::optional<std::string>& recorded, bool podcasts_enabled);

}  // namespace larkspin::podcast
