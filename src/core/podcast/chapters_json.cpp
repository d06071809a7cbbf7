/*
 * Turns the bytes of a JSON chapters document into a chapter list. The size limit and the parse
 * come first, then each array entry goes through json_chapter, and normalise_chapters has the last
 * word on the list. A wrong document yields none, whereas a wrong entry is just left out.
 */
#include "core/podcast/chapters_json.hpp"

#include <cmath>

#include "core/text/markup.hpp"
#include "core/text/unicode_space.hpp"
#include "core/wire/value.hpp"

namespace larkspin::podcast {

namespace {

// Titles are cut in bytes before cleaning, so a huge title costs little.
constexpr std::size_t kRawTitleBytes = 2400;

std::optional<std::uint64_t> start_ms_of(const wire::Value& start) {
    if (!start.is_number()) return std::nullopt;
    const auto seconds = start.number();
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return std::nullopt;
    const double ms = std::round(*seconds * 1000.0);  // halves away from zero
    // Tested after rounding, so a start that rounds up to the limit is refused too, and the cast
    // below stays in range. 12.3456 seconds give 12346 ms.
    if (!(ms < static_cast<double>(kChapterStartLimitMs))) return std::nullopt;
    return static_cast<std::uint64_t>(ms);
}

}  // namespace

std::optional<Chapter> json_chapter(const wire::Value& entry) {
    if (!entry.is_object()) return std::nullopt;
    const auto start = start_ms_of(entry["startTime"]);
    if (!start) return std::nullopt;
    const std::string* title = entry["title"].if_string();
    if (!title) return std::nullopt;
    const std::string_view raw(*title);
    // Cut on a character boundary, so the cleaning gets no split UTF-8 sequence.
    const auto cut = raw.substr(0, text::char_boundary_at_or_before(raw, kRawTitleBytes));
    return Chapter{*start, markup::collapse_whitespace(markup::plain_text(cut), kChapterTitleChars)};
}

std::optional<std::vector<Chapter>> parse_json_chapters(std::string_view bytes) {
    if (bytes.size() > kChaptersDocumentLimit) return std::nullopt;
    const auto document = wire::Value::parse(bytes);
    if (!document || !document->is_object()) return std::nullopt;
    const auto* entries = (*document)["chapters"].if_array();
    if (!entries) return std::nullopt;
    std::vector<Chapter> chapters;
    for (const auto& entry : *entries) {
        // An explicit false hides an entry; a missing or non-boolean toc keeps it.
        const bool* toc = entry.is_object() ? entry["toc"].if_bool() : nullptr;
        if (toc && !*toc) continue;
        if (auto chapter = json_chapter(entry)) chapters.push_back(std::move(*chapter));
    }
    return normalise_chapters(std::move(chapters));
}

}  // namespace larkspin::podcast
