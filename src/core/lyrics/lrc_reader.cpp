#include <algorithm>
#include <limits>
#include <set>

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

struct Segment {
    std::string_view raw;
    std::optional<std::uint64_t> time;
};

// The text cut at its word stamps; each segment carries the stamp before it.
// Fills `segments` (cleared first; kept by the caller so lines reuse its storage).
void word_segments(std::string_view text, std::vector<Segment>& segments) {
    segments.clear();
    std::optional<std::uint64_t> pending;
    std::size_t segment_start = 0;
    std::size_t scan = 0;
    while ((scan = text.find('<', scan)) != std::string_view::npos) {
        const std::size_t close = text.find('>', scan + 1);
        if (close == std::string_view::npos) break;
        if (const auto stamp = parse_stamp(text.substr(scan + 1, close - scan - 1))) {
            segments.push_back({text.substr(segment_start, scan - segment_start), pending});
            pending = stamp;
            segment_start = scan = close + 1;
        } else {
            ++scan;
        }
    }
    segments.push_back({text.substr(segment_start), pending});
}

void add_segment_words(std::string_view raw, std::optional<std::uint64_t> time, std::vector<Word>& words) {
    if (text::white_space_length_at(raw, 0) && !words.empty()) words.back().joined = false;
    const std::size_t first = words.size();
    append_untimed_words(raw, words);
    if (words.size() == first) return;
    words[first].begin_ms = time;
    words.back().joined = text::white_space_length_before(raw, raw.size()) == 0;
}

LineWords line_words(std::string_view text, std::vector<Segment>& segments) {
    word_segments(text, segments);
    LineWords out;
    if (std::none_of(segments.begin(), segments.end(), [](const Segment& s) { return s.time.has_value(); })) {
        out.words = untimed_words(text);
        return out;
    }
    auto& words = out.words;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& [raw, time] = segments[i];
        const bool last = i + 1 == segments.size();
        if (!trim_white_space(raw).empty()) {
            add_segment_words(raw, time, words);
            continue;
        }
        const bool ends_last_word = !raw.empty() || last;
        if (!raw.empty() && !words.empty()) words.back().joined = false;
        if (ends_last_word && time && !words.empty() && !words.back().end_ms) words.back().end_ms = time;
        if (last) out.trailing = time;
    }
    if (!words.empty()) words.back().joined = false;
    return out;
}

struct Entry {
    std::uint64_t stamp = 0;
    Line line;
};

// Every entry at one stamp and no more than one distinct word time: a file that
// marks every line 00:00.00 is untimed, and kept as it stands.
bool degenerate(const std::vector<Entry>& entries) {
    if (entries.size() < 2) return false;
    std::set<std::uint64_t> word_times;
    for (const auto& e : entries) {
        if (e.stamp != entries.front().stamp) return false;
        for (const auto& w : e.line.words)
            if (w.begin_ms) word_times.insert(*w.begin_ms);
    }
    return word_times.size() <= 1;
}

bool is_translation_of(const Line& previous, const Entry& entry) {
    if (previous.begin_ms != entry.stamp) return false;
    return std::all_of(entry.line.words.begin(), entry.line.words.end(),
                       [&](const Word& w) { return !w.begin_ms || *w.begin_ms == entry.stamp; });
}

}  // namespace

Document parse(std::string_view input) {
    HeaderState headers;
    std::vector<Entry> entries;          // in the order they were made
    std::vector<std::uint64_t> blank_stamps;  // stamps of lines without text, in file order
    std::vector<std::uint64_t> stamps;        // of the line at hand
    std::vector<Segment> segments;            // of the line at hand
    const auto lines = text::split_lines(text::skip_byte_order_marks(input));
    entries.reserve(lines.size());
    for (const std::string_view raw_line : lines) {
        std::string_view rest = trim_white_space(raw_line);
        stamps.clear();
        bool skip = false;
        while (rest.starts_with('[')) {
            const std::size_t close = rest.find(']', 1);
            if (close == std::string_view::npos) break;
            const std::string_view tag = rest.substr(1, close - 1);
            if (const auto stamp = parse_stamp(tag)) {
                stamps.push_back(*stamp);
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
        if (skip || stamps.empty()) continue;
        const std::string_view lyric = trim_white_space(rest);
        if (lyric.empty()) {
            blank_stamps.insert(blank_stamps.end(), stamps.begin(), stamps.end());
            continue;
        }
        LineWords parsed = line_words(lyric, segments);
        const std::uint64_t first = stamps.front();
        for (std::size_t k = 0; k < stamps.size(); ++k) {
            const std::uint64_t s = stamps[k];
            Line line;
            line.begin_ms = first;
            line.end_ms = parsed.trailing;
            line.words = k + 1 == stamps.size() ? std::move(parsed.words) : parsed.words;
            if (s != first) move_line(line, static_cast<__int128>(s) - static_cast<__int128>(first));
            entries.push_back({s, std::move(line)});
        }
    }

    Document doc;
    doc.metadata = std::move(headers.metadata);
    doc.lines.reserve(entries.size());
    if (degenerate(entries)) {
        for (auto& e : entries) doc.lines.push_back(std::move(e.line));
        return doc;
    }
    const auto by_stamp = [](const Entry& a, const Entry& b) { return a.stamp < b.stamp; };
    if (!std::is_sorted(entries.begin(), entries.end(), by_stamp))
        std::stable_sort(entries.begin(), entries.end(), by_stamp);
    for (auto& e : entries) {
        if (!doc.lines.empty() && is_translation_of(doc.lines.back(), e)) {
            doc.lines.back().translations.push_back(Translation{std::nullopt, line_text(e.line)});
        } else {
            doc.lines.push_back(std::move(e.line));
        }
    }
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
