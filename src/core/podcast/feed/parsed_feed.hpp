#pragma once
// What a podcast feed says: the channel's descriptive fields and its episodes,
// every link already checked and resolved against the feed's address.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/lyrics/transcript.hpp"
#include "core/podcast/chapter.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::feed {

// The formats of transcripts are the lyrics readers' own.
using TranscriptKind = lyrics::transcript::TranscriptFormat;

struct TranscriptRef {
    std::string url;
    TranscriptKind kind = TranscriptKind::Text;
    std::optional<std::string> language;

    bool operator==(const TranscriptRef&) const = default;
};

constexpr auto describe(wire::Tag<TranscriptRef>) {
    using T = TranscriptRef;
    return wire::record<T>("TranscriptRef", wire::field("url", &T::url), wire::field("kind", &T::kind),
                           wire::field("language", &T::language));
}

struct FeedItem {
    std::string key;  // guid or id, else the enclosure link; only its hash is stored
    std::string title;
    std::optional<std::string> description;
    std::optional<std::int64_t> published_at;  // Unix ms
    std::optional<std::int64_t> duration_ms;
    std::optional<std::int64_t> season;
    std::optional<std::int64_t> episode_number;
    std::string enclosure_url;
    std::optional<std::string> enclosure_type;
    std::optional<std::int64_t> enclosure_length;
    std::optional<std::string> chapters_url;
    std::vector<podcast::Chapter> inline_chapters;
    std::vector<TranscriptRef> transcripts;
};

struct ParsedFeed {
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> author;
    std::optional<std::string> language;
    std::optional<std::string> site_url;
    std::optional<std::string> image_url;
    std::optional<std::string> new_feed_url;
    std::vector<FeedItem> items;  // newest first, keys unique, at most 500
};

}  // namespace larkspin::feed
