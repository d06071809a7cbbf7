#pragma once
// Podcast transcripts read by their declared format: the timed formats by their
// readers, plain text and HTML as untimed lines.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/lyrics/document.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::lyrics {

namespace tag_text {

// The first `max_lines` of `lines`, each with its white space collapsed (at most
// 4,000 characters); empty ones dropped, the others untimed lines in order.
std::vector<Line> collect_clean_values(const std::vector<std::string_view>& lines, std::size_t max_lines);

}  // namespace tag_text

namespace transcript {

enum class TranscriptFormat : std::uint8_t { Vtt, Srt, TranscriptJson, Text, Html };

constexpr auto describe(wire::Tag<TranscriptFormat>) {
    return wire::enumeration<TranscriptFormat>("TranscriptFormat", {{TranscriptFormat::Vtt, "vtt"},
                                                                    {TranscriptFormat::Srt, "srt"},
                                                                    {TranscriptFormat::TranscriptJson, "transcript_json"},
                                                                    {TranscriptFormat::Text, "text"},
                                                                    {TranscriptFormat::Html, "html"}})
        .accepting_single_key_object();
}

// The transcript as a document; none when a timed reader refuses the text, or
// when a "text" transcript is really a web page. Callers bound the input size.
std::optional<Document> parse_by_format(TranscriptFormat format, std::string_view text);

}  // namespace transcript

}  // namespace larkspin::lyrics
