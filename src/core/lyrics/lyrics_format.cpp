/*
 * Judges timing by scanning the lyrics text itself, without building a lyrics document. has_timing
 * routes on the format: both LRC formats collect stamps with RE2 and compare the times they give,
 * while TTML is parsed as XML and the begin values of its p elements are read. sync_level asks
 * has_timing first and grades only a text that passed. The compiled patterns are the only state
 * kept between calls.
 */
#include "core/lyrics/lyrics_format.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "core/text/xml_names.hpp"
#include "core/text/trimmed_lines.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/xml_guard.hpp"

namespace larkspin::lyrics_format {

namespace {

using lyrics::Format;
using re2::StringPiece;

// Built once on first use; RE2 matches from any number of threads at once.
const RE2& line_stamp() {
    static const RE2 re(StringPiece(kLineStamp.data(), kLineStamp.size()));
    return re;
}
const RE2& word_stamp() {
    static const RE2 re(StringPiece(kWordStamp.data(), kWordStamp.size()));
    return re;
}
const RE2& ttml_span_begin() {
    static const RE2 re(StringPiece(kTtmlSpanBegin.data(), kTtmlSpanBegin.size()));
    return re;
}

struct Stamp {
    std::size_t begin = 0;  // byte range of the whole match in the searched text
    std::size_t end = 0;
    std::uint64_t ms = 0;
};

// Needs no digit check because the patterns capture only ASCII digits, at most three per group, so
// the value cannot overflow either. A fraction group that took no part in the match is empty and
// gives 0.
std::uint64_t digits_of(const StringPiece& s) {
    std::uint64_t v = 0;
    for (const char c : s) v = v * 10 + static_cast<std::uint64_t>(c - '0');
    return v;
}

// Minutes, seconds and a fraction in tenths, hundredths or thousandths.
std::uint64_t stamp_ms(const StringPiece groups[4]) {
    std::uint64_t fraction = digits_of(groups[3]);
    // Scales by the number of digits written: "5" becomes 500 and "05" becomes 50. An absent
    // fraction has size 0, skips the loop and stays 0.
    for (std::size_t n = groups[3].size(); n > 0 && n < 3; ++n) fraction *= 10;
    return digits_of(groups[1]) * 60'000 + digits_of(groups[2]) * 1000 + fraction;
}

// Collects matches from left to right without overlap, so the ranges come out ascending and
// disjoint, as without() needs. The offsets fit only the text that was searched.
std::vector<Stamp> stamps_in(std::string_view text, const RE2& pattern) {
    std::vector<Stamp> out;
    const StringPiece input(text.data(), text.size());
    StringPiece groups[4];
    std::size_t at = 0;
    while (at <= text.size() && pattern.Match(input, at, text.size(), RE2::UNANCHORED, groups, 4)) {
        const auto begin = static_cast<std::size_t>(groups[0].data() - text.data());
        const std::size_t end = begin + groups[0].size();
        out.push_back({begin, end, stamp_ms(groups)});
        // Both stamp patterns require their brackets, so a match has length; the extra step would
        // keep the loop moving for a pattern that can match nothing.
        at = end > begin ? end : end + 1;
    }
    return out;
}

// Copies the pieces between the stamps, which must come from this same text in ascending order;
// "[00:01]Hi [00:05]" leaves "Hi ".
std::string without(std::string_view text, const std::vector<Stamp>& stamps) {
    std::string out;
    std::size_t from = 0;
    for (const auto& s : stamps) {
        out.append(text.substr(from, s.begin - from));
        from = s.end;
    }
    out.append(text.substr(from));
    return out;
}

bool blank(std::string_view text) { return text::trim_white_space(text).empty(); }

// Two distinct times that carry text, from the word stamps of enhanced lines.
bool word_stamps_give_timing(const std::vector<std::string_view>& lines) {
    // A set, so a time repeated on many words or lines counts once.
    std::set<std::uint64_t> times;
    for (const auto line : lines) {
        const auto line_stamps = stamps_in(line, line_stamp());
        if (line_stamps.empty()) continue;
        // Word stamps are searched in the stripped copy, so their offsets index into rest and not
        // into the original line.
        const std::string rest = without(line, line_stamps);
        const auto words = stamps_in(rest, word_stamp());
        if (words.empty()) continue;
        // Text ahead of the first word stamp takes the line's own times: "[00:01]Hi <00:02>there"
        // adds 1000 and 2000, which is already enough.
        if (!blank(std::string_view(rest).substr(0, words.front().begin)))
            for (const auto& s : line_stamps) times.insert(s.ms);
        for (std::size_t i = 0; i < words.size(); ++i) {
            // A word's text runs to the next stamp or to the end of the line, so a closing stamp
            // with nothing after it adds no time.
            const std::size_t until = i + 1 < words.size() ? words[i + 1].begin : rest.size();
            if (!blank(std::string_view(rest).substr(words[i].end, until - words[i].end))) times.insert(words[i].ms);
        }
    }
    return times.size() >= 2;
}

// Line stamps of text lines, timed unless one time dominates (a file stamped
// 00:00.00 throughout, or a single stray stamp among many).
bool line_stamps_give_timing(const std::vector<std::string_view>& lines) {
    // Counts stamps, not lines: a text line carrying two line stamps adds two.
    std::size_t k = 0;
    std::map<std::uint64_t, std::size_t> counts;
    for (const auto line : lines) {
        const auto line_stamps = stamps_in(line, line_stamp());
        if (blank(without(line, line_stamps))) continue;
        for (const auto& s : line_stamps) {
            ++k;
            ++counts[s.ms];
        }
    }
    if (k == 0) return false;
    if (k == 1) return true;
    std::size_t highest = 0;
    for (const auto& [ms, n] : counts) highest = std::max(highest, n);
    // The commonest time may hold at most half of the stamps. With four stamps, two at the same
    // time pass (4 <= 4) and three do not (6 <= 4).
    return 2 * highest <= k;
}

// Either test is enough, so a text whose line stamps are all equal still passes when its word
// stamps differ.
bool lrc_has_timing(std::string_view text) {
    const auto lines = text::split_lines(text);
    return word_stamps_give_timing(lines) || line_stamps_give_timing(lines);
}

// Reads the whole trimmed text as one finite number, negative ones included. The plus sign is
// removed by hand because from_chars does not accept it.
std::optional<double> number(std::string_view text) {
    text = text::trim_white_space(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Trailing characters fail the end test, and "inf" or "nan", which from_chars does read, fail
    // the finite test.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A p element's begin value in ms: "12ms", "1.5s", "m:ss", "h:mm:ss" or bare seconds.
std::optional<double> begin_ms(std::string_view value) {
    value = text::trim_white_space(value);
    // Must come before the test for "s": "12ms" ends in that too and would leave "12m", which is
    // no number.
    if (value.ends_with("ms")) return number(value.substr(0, value.size() - 2));
    if (value.ends_with('s')) {
        const auto s = number(value.substr(0, value.size() - 1));
        return s ? std::optional(*s * 1000) : std::nullopt;
    }
    if (value.find(':') == std::string_view::npos) {
        const auto s = number(value);
        return s ? std::optional(*s * 1000) : std::nullopt;
    }
    std::vector<double> parts;
    for (const std::string_view piece : text::split_on(value, ':')) {
        const auto part = number(piece);
        if (!part) return std::nullopt;
        parts.push_back(*part);
    }
    // No part is held to 59: "1:30" gives 90000, "0:90" gives the same, and "1:02:03.5" gives
    // 3723500.
    if (parts.size() == 2) return parts[0] * 60'000 + parts[1] * 1000;
    if (parts.size() == 3) return parts[0] * 3'600'000 + parts[1] * 60'000 + parts[2] * 1000;
    return std::nullopt;
}

bool ttml_has_timing(std::string_view text) {
    // The guard sees the raw text before the XML parser does; a refused or unparsable document
    // counts as untimed.
    if (!xml_guard::admits(text)) return false;
    pugi::xml_document xml;
    if (xml_names::load(xml, text)) return false;
    bool timed = false;
    xml_names::for_each_element(xml, [&](const pugi::xml_node& e) {
        if (!xml_names::has_name(e, "p")) return true;
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
            if (xml_names::local_name(a.name()) != "begin") continue;
            const auto ms = begin_ms(a.value());
            // Rounds before testing the sign, so -0.4 ms still counts as zero while -1 ms is
            // refused.
            if (ms && std::round(*ms) >= 0) timed = true;
        }
        return !timed;
    });
    return timed;
}

}  // namespace

bool has_timing(Format format, std::string_view text) {
    switch (format) {
        case Format::Lrc:
        case Format::EnhancedLrc: return lrc_has_timing(text);
        case Format::Ttml: return ttml_has_timing(text);
        case Format::Plain: break;
    }
    return false;
}

// For LRC the level follows the declared format, not the stamps found: an enhanced text that
// passed on its line stamps alone is still 2.
std::uint8_t sync_level(Format format, std::string_view text) {
    if (!has_timing(format, text)) return 0;
    switch (format) {
        case Format::Lrc: return 1;
        case Format::EnhancedLrc: return 2;
        // Searches the raw text, so one span with a begin attribute is enough for 2, whatever its
        // value.
        case Format::Ttml: return RE2::PartialMatch(StringPiece(text.data(), text.size()), ttml_span_begin()) ? 2 : 1;
        case Format::Plain: break;
    }
    return 0;
}

}  // namespace larkspin::lyrics_format
