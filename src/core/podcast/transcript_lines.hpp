#pragma once
// Podcast transcripts as the interface shows them: the links a feed announces,
// their order of preference, and a transcript document turned into lines, timed
// or not.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lyrics/transcript.hpp"
#include "core/podcast/feed/parsed_feed.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::podcast {

using feed::TranscriptKind;
using feed::TranscriptRef;

// Cached transcript texts longer than this are not read.
inline constexpr std::size_t kCachedTranscriptLimit = 15'728'640;
// Fetched transcript documents, at most.
inline constexpr std::size_t kTranscriptDocumentLimit = 5'242'880;
// Links tried per request, best first.
inline constexpr std::size_t kTranscriptLinksTried = 4;

struct TranscriptLine {
    std::optional<std::uint64_t> start_ms;
    std::optional<std::uint64_t> end_ms;
    std::optional<std::string> speaker;
    std::string text;
    bool operator==(const TranscriptLine&) const = default;
};

constexpr auto describe(wire::Tag<TranscriptLine>) {
    using T = TranscriptLine;
    return wire::record<T>("TranscriptLine", wire::field("start_ms", &T::start_ms), wire::field("end_ms", &T::end_ms),
                           wire::field("speaker", &T::speaker), wire::field("text", &T::text));
}

// The answer of the transcript command.
struct EpisodeTranscript {
    bool available = false;
    bool timed = false;
    std::vector<TranscriptLine> lines;
    bool operator==(const EpisodeTranscript&) const = default;
};

constexpr auto describe(wire::Tag<EpisodeTranscript>) {
    using T = EpisodeTranscript;
    return wire::record<T>("EpisodeTranscript", wire::field("available", &T::available),
                           wire::field("timed", &T::timed), wire::field("lines", &T::lines));
}

// The stored name of a kind ("vtt", ..., "html"), and back; none for any other text.
std::string_view transcript_kind_name(TranscriptKind kind);
std::optional<TranscriptKind> transcript_kind_from_name(std::string_view name);

// The stored link list; a text that does not read as a whole gives none.
std::vector<TranscriptRef> parse_transcript_refs(std::string_view text);

// The links to try, best kind first (WebVTT, SubRip, JSON, then text and HTML
// alike), the feed's order kept among equals, at most four.
std::vector<TranscriptRef> links_to_try(std::vector<TranscriptRef> links);

// The document read as `kind` and turned into lines: lines without text dropped,
// a line's start taken from its first word when it has none, its speaker named
// by the document's speaker table. None when the reader refuses the text or no
// line remains; `available` is then set in the answer.
std::optional<EpisodeTranscript> transcript_from_text(TranscriptKind kind, std::string_view text);

}  // namespace larkspin::podcast
