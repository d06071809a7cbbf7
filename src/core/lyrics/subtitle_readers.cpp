/*
 * Reads SubRip and WebVTT text into cues with the same block walk and hands them to
 * cues_to_document. Each reader skips byte order marks, splits the text into lines and, for each
 * timed block, cleans the text into words. They differ in what surrounds that: SubRip loses its
 * override groups first, WebVTT must show its signature, skips a header and takes speakers from
 * voice tags.
 */
#include "core/lyrics/subtitle_blocks.hpp"
#include "core/text/markup.hpp"
#include "core/text/trimmed_lines.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics {

namespace subtitle {

bool is_blank(std::string_view line) noexcept { return text::trim_white_space(line).empty(); }

std::string clean_cue_text(std::string_view text) {
    return markup::collapse_whitespace(markup::plain_text_keep_breaks(text), kMaxCueChars);
}

}  // namespace subtitle

namespace {

using subtitle::Cue;

TimedTextError no_timed_text() { return TimedTextError{TimedTextError::NoTimedText{}}; }

// SubRip override groups such as {\an8}: from "{\" through the next '}'.
std::string without_override_groups(std::string text) {
    // Searches again from the same position, because erasing a group moves the next one there:
    // "{\an8}{\i1}Hi" becomes "Hi" in two rounds.
    for (std::size_t open = text.find("{\\"); open != std::string::npos; open = text.find("{\\", open)) {
        const std::size_t close = text.find('}', open + 2);
        // A group that is never closed stays in the text.
        if (close == std::string::npos) break;
        text.erase(open, close - open + 1);
    }
    return text;
}

// The name after the first "<v" voice tag ("<v Name>", "<v.class Name>").
std::optional<std::string> voice_of(std::string_view cue) {
    const std::size_t open = cue.find("<v");
    if (open == std::string_view::npos || open + 2 >= cue.size()) return std::nullopt;
    const char after = cue[open + 2];
    // Keeps out other tags that merely begin with v, and a bare "<v>", which has no name.
    if (after != ' ' && after != '\t' && after != '.') return std::nullopt;
    const std::size_t close = cue.find('>', open + 2);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view inside = cue.substr(open + 2, close - open - 2);
    // The part inside starts right after "<v", so " Ann" has its space at 0 and ".loud Ann" at 5;
    // both give "Ann".
    const std::size_t space = inside.find_first_of(" \t");
    if (space == std::string_view::npos) return std::nullopt;
    std::string name(text::trim_white_space(markup::decode_entities(std::string(inside.substr(space + 1)))));
    if (name.empty()) return std::nullopt;
    return name;
}

bool has_vtt_signature(std::string_view text) {
    constexpr std::string_view kSignature = "WEBVTT";
    if (!text.starts_with(kSignature)) return false;
    // The signature must stand alone or be followed by white space such as a line break, so
    // "WEBVTTX" is refused.
    return text.size() == kSignature.size() || text::white_space_length_at(text, kSignature.size()) > 0;
}

}  // namespace

namespace srt {

tl::expected<Document, TimedTextError> parse(std::string_view text) {
    const auto lines = text::split_lines(text::skip_byte_order_marks(text));
    std::vector<Cue> cues;
    subtitle::for_each_block(lines, 0, [&](subtitle::Block block) {
        const std::string cleaned = subtitle::clean_cue_text(without_override_groups(std::move(block.text)));
        // The cue is added even when cleaning leaves no text, so the emptiness test below asks
        // whether a valid timing line was found, not whether there were words.
        cues.push_back(Cue{block.timing.start, block.timing.end, collect_lines(cleaned), std::nullopt});
        // Returning false ends the walk at the limit, which also counts cues without words.
        return cues.size() < subtitle::kMaxCues;
    });
    if (cues.empty()) return tl::unexpected(no_timed_text());
    return subtitle::cues_to_document(std::move(cues));
}

}  // namespace srt

namespace vtt {

tl::expected<Document, TimedTextError> parse(std::string_view text) {
    text = text::skip_byte_order_marks(text);
    if (!has_vtt_signature(text)) return tl::unexpected(no_timed_text());
    const auto lines = text::split_lines(text);
    std::size_t first = 0;  // the header runs up to and including the first blank line
    while (first < lines.size() && !subtitle::is_blank(lines[first])) ++first;
    std::vector<Cue> cues;
    subtitle::for_each_block(lines, first, [&](subtitle::Block block) {
        // Taken from the raw block text, since cleaning strips the tags that hold the name.
        auto speaker = voice_of(block.text);
        cues.push_back(Cue{block.timing.start, block.timing.end, collect_lines(subtitle::clean_cue_text(block.text)),
                           std::move(speaker)});
        return cues.size() < subtitle::kMaxCues;
    });
    return subtitle::cues_to_document(std::move(cues));
}

}  // namespace vtt

}  // namespace larkspin::lyrics
