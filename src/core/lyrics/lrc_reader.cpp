#include <algorithm>
#include <limits>

#include "core/lyrics/lrc.hpp"
#include "core/text/trimmed_lines.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics::lrc {

namespace {

using text::trim_white_space;

// `t` moved by `delta` ms, clamped at 0; none when it leaves the 64-bit range.
std::optional<std::uint64_t> moved(std::uint64_t t, __int128 delta) {
    const __int128 v = static_cast<__int128>(t) + delta;
    if (v < 0) return 0;
    if (v > static_cast<__int128>(std::numeric_limits<std::uint64_t>::max())) return std::nullopt;
    return static_cast<std::uint64_t>(v);
}

std::optional<std::uint64_t> moved(const std::optional<std::uint64_t>& t, __int128 delta) {
    return t ? moved(*t, delta) : std::nullopt;
}

void move_line(Line& line, __int128 delta) {
    line.begin_ms = moved(line.begin_ms, delta);
    line.end_ms = moved(line.end_ms, delta);
    for (auto& w : line.words) {
        w.begin_ms = moved(w.begin_ms, delta);
        w.end_ms = moved(w.end_ms, delta);
    }
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The value of an [offset:] tag: leading '+' removed, a signed decimal number, 0
// when it does not read.
std::int64_t offset_value(std::string_view value) {
    while (value.starts_with('+')) value.remove_prefix(1);
    bool negative = false;
    if (value.starts_with('-')) {
        negative = true;
        value.remove_prefix(1);
    }
    if (value.empty()) return 0;
    // Accumulated as a negative number so that the minimum of the range reads too.
    std::int64_t v = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (const char c : value) {
        if (c < '0' || c > '9') return 0;
        const int digit = c - '0';
        if (v < (kMin + digit) / 10) return 0;
        v = v * 10 - digit;
    }
    if (negative) return v;
    return v == kMin ? 0 : -v;
}

struct HeaderState {
    Metadata metadata;
    std::int64_t offset = 0;
};

void apply_header(std::string_view tag, HeaderState& state) {
    const std::size_t colon = tag.find(':');
    const std::string key = ascii_lower(trim_white_space(tag.substr(0, colon)));
    const std::string_view value = trim_white_space(tag.substr(colon + 1));
    if (value.empty()) return;
    auto& m = state.metadata;
    if (key == "ti") m.title = std::string(value);
    else if (key == "ar") m.artist = std::string(value);
    else if (key == "al") m.album = std::string(value);
    else if (key == "au") m.songwriters.emplace_back(value);
    else if (key == "la" || key == "lang") m.language = std::string(value);
    else if (key == "offset") state.offset = offset_value(value);
}

struct LineWords {
    std::vector<Word> words;
    std::optional<std::uint64_t> trailing;  // a last stamp with no text after it: the line's end
};

// A time kept as two plain values rather than an optional: segments are made
// and read back once per word, and the split form copies without stalls.
struct SegmentTime {
    std::uint64_t ms = 0;
    bool timed = false;
    std::optional<std::uint64_t> as_optional() const { return timed ? std::optional(ms) : std::nullopt; }
};

struct Segment {
    std::string_view raw;
    SegmentTime time;
    bool blank = false;  // white space only (or empty): no word
};

// The text cut at its word stamps; each segment carries the stamp before it.
// Fills `segments` (cleared first; kept by the caller so lines reuse its storage).
void word_segments(std::string_view text, std::vector<Segment>& segments) {
    segments.clear();
    // Fields are set one by one: copying the time as one block right after
    // writing its parts stalls the copy.
    std::uint64_t pending_ms = 0;
    bool pending_timed = false;
    const auto add = [&](std::string_view raw) {
        Segment& segment = segments.emplace_back();
        segment.raw = raw;
        segment.time.ms = pending_ms;
        segment.time.timed = pending_timed;
        segment.blank = trim_white_space(raw).empty();
    };
    // Stamps and the words between them are a few bytes long: a plain scan
    // costs less than a library search per stamp.
    const auto next = [&](char c, std::size_t from) {
        while (from < text.size() && text[from] != c) ++from;
        return from < text.size() ? from : std::string_view::npos;
    };
    std::size_t segment_start = 0;
    std::size_t scan = 0;
    while ((scan = next('<', scan)) != std::string_view::npos) {
        const std::size_t close = next('>', scan + 1);
        if (close == std::string_view::npos) break;
        // Both cuts lie inside the text: views made directly skip substr's range check.
        if (std::uint64_t ms = 0; read_stamp(std::string_view(text.data() + scan + 1, close - scan - 1), ms)) {
            add(std::string_view(text.data() + segment_start, scan - segment_start));
            pending_ms = ms;
            pending_timed = true;
            segment_start = scan = close + 1;
        } else {
            ++scan;
        }
    }
    add(text.substr(segment_start));
}

void add_segment_words(std::string_view raw, SegmentTime time, std::vector<Word>& words) {
    if (text::white_space_length_at(raw, 0) && !words.empty()) words.back().joined = false;
    const std::size_t first = words.size();
    append_untimed_words(raw, words);
    if (words.size() == first) return;
    words[first].begin_ms = time.as_optional();
    words.back().joined = text::white_space_length_before(raw, raw.size()) == 0;
}

LineWords line_words(std::string_view text, std::vector<Segment>& segments) {
    word_segments(text, segments);
    LineWords out;
    if (std::none_of(segments.begin(), segments.end(), [](const Segment& s) { return s.time.timed; })) {
        out.words = collect_lines(text);
        return out;
    }
    auto& words = out.words;
    // One word a stamped segment is the usual enhanced line; blank segments
    // (before the first stamp, after the last) hold none.
    words.reserve(static_cast<std::size_t>(
        std::count_if(segments.begin(), segments.end(), [](const Segment& s) { return !s.blank; })));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& [raw, time, blank] = segments[i];
        const bool last = i + 1 == segments.size();
        if (!blank) {
            add_segment_words(raw, time, words);
            continue;
        }
        const bool ends_last_word = !raw.empty() || last;
        if (!raw.empty() && !words.empty()) words.back().joined = false;
        if (ends_last_word && time.timed && !words.empty() && !words.back().end_ms) words.back().end_ms = time.ms;
        if (last) out.trailing = time.as_optional();
    }
    if (!words.empty()) words.back().joined = false;
    return out;
}

// Every line at one stamp and no more than one distinct word time: a file that
// marks every line 00:00.00 is untimed, and kept as it stands. Lines carry their
// stamp as begin_ms here.
bool degenerate(const std::vector<Line>& lines) {
    if (lines.size() < 2) return false;
    std::optional<std::uint64_t> word_time;
    for (const auto& line : lines) {
        if (line.begin_ms != lines.front().begin_ms) return false;
        for (const auto& w : line.words) {
            if (!w.begin_ms) continue;
            if (word_time && *word_time != *w.begin_ms) return false;
            word_time = w.begin_ms;
        }
    }
    return true;
}

bool is_translation_of(const Line& previous, const Line& line) {
    if (previous.begin_ms != line.begin_ms) return false;
    return std::all_of(line.words.begin(), line.words.end(),
                       [&](const Word& w) { return !w.begin_ms || w.begin_ms == line.begin_ms; });
}

// Lines in stamp order (equal stamps in file order), each line that repeats the
// stamp of the one before folded into it as a translation.
void order_and_fold_translations(std::vector<Line>& lines) {
    const auto by_stamp = [](const Line& a, const Line& b) { return *a.begin_ms < *b.begin_ms; };
    if (!std::is_sorted(lines.begin(), lines.end(), by_stamp)) std::stable_sort(lines.begin(), lines.end(), by_stamp);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (kept > 0 && is_translation_of(lines[kept - 1], lines[i])) {
            lines[kept - 1].translations.push_back(Translation{std::nullopt, line_text(lines[i])});
            continue;
        }
        if (kept != i) lines[kept] = std::move(lines[i]);
        ++kept;
    }
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(kept), lines.end());
}

}  // namespace

Document parse(std::string_view input) {
    HeaderState headers;
    Document doc;
    std::vector<std::uint64_t> blank_stamps;  // stamps of lines without text, in file order
    std::vector<std::uint64_t> stamps;        // of the line at hand
    std::vector<Segment> segments;            // of the line at hand
    const std::string_view text = text::skip_byte_order_marks(input);
    // One line per line feed is the common case; lines with several stamps grow it.
    std::size_t line_feeds = 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ++line_feeds;
    doc.lines.reserve(line_feeds + 1);
    text::for_each_line(text, [&](std::string_view raw_line) {
        std::string_view rest = trim_white_space(raw_line);
        stamps.clear();
        bool skip = false;
        while (rest.starts_with('[')) {
            const std::size_t close = rest.find(']', 1);
            if (close == std::string_view::npos) break;
            const std::string_view tag = rest.substr(1, close - 1);
            if (std::uint64_t ms = 0; read_stamp(tag, ms)) {
                stamps.push_back(ms);
            } else if (!stamps.empty()) {
                break;  // the rest, from this '[' on, is lyric text
            } else if (tag.find(':') != std::string_view::npos) {
                apply_header(tag, headers);
            } else {
                skip = true;
                break;
            }
            rest.remove_prefix(close + 1);
        }
        if (skip || stamps.empty()) return;
        const std::string_view lyric = trim_white_space(rest);
        if (lyric.empty()) {
            blank_stamps.insert(blank_stamps.end(), stamps.begin(), stamps.end());
            return;
        }
        LineWords parsed = line_words(lyric, segments);
        const std::uint64_t first = stamps.front();
        for (std::size_t k = 0; k < stamps.size(); ++k) {
            const std::uint64_t s = stamps[k];
            Line& line = doc.lines.emplace_back();
            line.begin_ms = first;
            line.end_ms = parsed.trailing;
            line.words = k + 1 == stamps.size() ? std::move(parsed.words) : parsed.words;
            if (s != first) move_line(line, static_cast<__int128>(s) - static_cast<__int128>(first));
        }
    });

    doc.metadata = std::move(headers.metadata);
    if (degenerate(doc.lines)) return doc;
    order_and_fold_translations(doc.lines);
    for (const std::uint64_t b : blank_stamps) {
        const auto before = std::find_if(doc.lines.rbegin(), doc.lines.rend(),
                                         [&](const Line& l) { return l.begin_ms && *l.begin_ms < b; });
        if (before != doc.lines.rend() && !before->end_ms) before->end_ms = b;
    }
    if (headers.offset != 0)
        for (auto& line : doc.lines) move_line(line, -static_cast<__int128>(headers.offset));
    return doc;
}

}  // namespace larkspin::lyrics::lrc
