/*
 * Reads a JSON transcript whose "segments" array holds either whole phrases or single words with
 * their marks. Elements that can be read become Segments, which are sorted by start and then
 * merged into cues, so that word-by-word input comes out as lines and not as one line a word. The
 * merge looks at the last cue alone and therefore depends on the sort before it.
 */
#include <algorithm>
#include <cmath>

#include "core/lyrics/subtitle.hpp"
#include "core/text/fold.hpp"
#include "core/text/markup.hpp"
#include "core/text/trimmed_lines.hpp"
#include "core/unicode/properties.hpp"
#include "core/wire/value.hpp"

namespace larkspin::lyrics::transcript_json {

namespace {

using subtitle::Cue;

constexpr std::uint64_t kTimeLimitMs = 360'000'000;
constexpr std::size_t kMaxWordsBeforeJoin = 13;
constexpr std::uint64_t kJoinGapMs = 1500;

struct Segment {
    std::uint64_t start = 0;
    std::optional<std::uint64_t> end;
    std::string body;
    std::optional<std::string> speaker;
};

// A time in seconds as whole ms below 100 hours (negative gives 0); none otherwise.
std::optional<std::uint64_t> seconds_ms(const wire::Value* value) {
    if (value == nullptr) return std::nullopt;
    const auto seconds = value->number();
    if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
    const double ms = std::round(*seconds * 1000);
    // The limit is checked on the double, before the cast, because converting a value too large
    // for the integer type is undefined.
    if (ms >= static_cast<double>(kTimeLimitMs)) return std::nullopt;
    return ms <= 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::optional<Segment> segment_of(const wire::Value& element) {
    const auto start = seconds_ms(element.find("startTime"));
    const wire::Value* body = element.find("body");
    if (!start || body == nullptr || !body->is_string()) return std::nullopt;
    Segment segment{*start, std::nullopt, subtitle::clean_cue_text(*body->if_string()), std::nullopt};
    if (segment.body.empty()) return std::nullopt;
    // An end at or before the start is dropped, but the segment stays, without an end.
    if (const auto end = seconds_ms(element.find("endTime")); end && *end > *start) segment.end = end;
    if (const wire::Value* speaker = element.find("speaker"); speaker && speaker->is_string())
        segment.speaker = *speaker->if_string();
    return segment;
}

std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); ++n) text::next_code_point(text, at);
    return n;
}

// No letter and no digit anywhere: a mark that clings to the word before it.
bool is_punctuation(std::string_view token) {
    for (std::size_t at = 0; at < token.size();)
        if (unicode::is_alphanumeric(text::next_code_point(token, at))) return false;
    return true;
}

bool closes_sentence(std::string_view token) {
    return token.ends_with('.') || token.ends_with('?') || token.ends_with('!') || token.ends_with("\u2026");
}

// Decides whether a one-word segment continues the cue: the speaker must match and the line must
// not grow past the character limit. A punctuation mark needs no more than that, as a late mark
// still belongs to its word.
bool may_join(const Cue& cue, const Segment& token, bool punctuation) {
    if (cue.speaker != token.speaker) return false;
    std::size_t total = char_count(token.body);
    // The extra 1 is the space after each word: "Hello there" plus "you" counts 5+1+5+1+3 = 15.
    for (const auto& w : cue.words) total += char_count(w.text) + 1;
    if (total > subtitle::kMaxCueChars) return false;
    if (punctuation) return true;
    const std::uint64_t reference = cue.end.value_or(cue.start);
    const std::uint64_t gap = token.start > reference ? token.start - reference : 0;
    // The count is taken before joining, so a cue of 13 words may still grow to 14. With a cue end
    // of 2000 ms, a word at 3400 joins (gap 1400) and one at 3500 does not. A word that starts
    // before the cue's end has gap 0.
    return cue.words.size() <= kMaxWordsBeforeJoin && gap < kJoinGapMs;
}

std::vector<Cue> merge_segments(const std::vector<Segment>& segments) {
    std::vector<Cue> cues;
    bool open = false;  // whether the last cue may still grow
    for (const auto& s : segments) {
        // A body with a space is a phrase already: it gets its own cue, and closing it keeps later
        // words from attaching.
        if (s.body.find(' ') != std::string::npos) {
            cues.push_back(Cue{s.start, s.end, collect_lines(s.body), s.speaker});
            open = false;
            continue;
        }
        const bool punctuation = is_punctuation(s.body);
        const bool join = open && !cues.empty() && may_join(cues.back(), s, punctuation);
        // Set after join has used the old value. It describes this token whether it joins or not,
        // so the word after "end." starts a new cue.
        open = !closes_sentence(s.body);
        if (!join) {
            cues.push_back(Cue{s.start, s.end, {Word{s.body, s.start, s.end, false}}, s.speaker});
            continue;
        }
        Cue& cue = cues.back();
        // A mark lengthens the text of the last word, "you" to "you?", and leaves that word's
        // times alone; the cue's end may still move below.
        if (punctuation && !cue.words.empty()) cue.words.back().text += s.body;
        else cue.words.push_back(Word{s.body, s.start, s.end, false});
        const std::uint64_t last = s.end.value_or(s.start);
        if (last > cue.start && (!cue.end || *cue.end < last)) cue.end = last;
    }
    return cues;
}

}  // namespace

tl::expected<Document, TimedTextError> parse(std::string_view text) {
    const auto json = wire::Value::parse(text::skip_byte_order_marks(text));
    const wire::Value* array = json ? json->find("segments") : nullptr;
    if (array == nullptr || !array->is_array()) return tl::unexpected(TimedTextError{TimedTextError::NoTimedText{}});
    std::vector<Segment> segments;
    const auto& elements = array->elements();
    const std::size_t n = std::min(elements.size(), subtitle::kMaxCues);
    for (std::size_t i = 0; i < n; ++i)
        if (auto s = segment_of(elements[i])) segments.push_back(std::move(*s));
    // Stable, so segments with the same start, such as a word and its mark, keep their order in
    // the array.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment& a, const Segment& b) { return a.start < b.start; });
    return subtitle::cues_to_document(merge_segments(segments));
}

}  // namespace larkspin::lyrics::transcript_json
