#pragma once
// The text functions of the lyrics search: how a candidate is compared with the
// search term, how lyrics text is rated plain, line-timed or word-timed, how LRC
// becomes plain text and how a fragment of a lyrics page becomes text. Pure
// functions on UTF-8 text; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::lyrics_search {

enum class TimingLevel : std::uint8_t {
    Plain = 0,       // no line starts with a time tag
    LineSynced = 1,  // a line starts with a time tag
    WordSynced = 2,  // a tagged line also carries a word stamp "<mm:ss.xx>"
};

// 0 to 100: the F1 measure of the two texts' distinct words in percent, 100 when
// one word set contains the other (so order, case, punctuation and repeats do
// not matter). Words are runs of Unicode letters and digits, compared after
// full lower-casing: titles in any script are told apart, not only Latin ones.
double similarity(std::string_view a, std::string_view b);

// The text lower-cased, every character that is neither a letter nor a digit
// turned into one blank.
std::string normalize(std::string_view text);
// The blank-separated words of a normalised text, each once, in first-seen order.
std::vector<std::string> distinct_words(std::string_view normalized);

// Rated over the first 40 lines; lyrics whose first time tag comes later count
// as plain.
TimingLevel timing_level(std::string_view text);

// The text after a line's leading time tag: the line's first character (not
// looked at), then up to the first "]" a text whose first ":" follows an ASCII
// digit. None for a metadata line such as "[ar:Someone]" or an untagged one.
std::optional<std::string_view> strip_line_tag(std::string_view line);

// The line without its word stamps "<digits:digits>" or "<digits:digits.digits>";
// any other "<...>" stays.
std::string strip_word_stamps(std::string_view line);

// Each line without its leading time tags and word stamps, trimmed; lines joined
// by line feeds, empty ones kept, no line feed after the last. Metadata lines
// stay as they are.
std::string synced_to_plain(std::string_view text);

// "<br/>" and "<br>" become line feeds, other tags are dropped, "&amp;" "&lt;"
// "&gt;" "&quot;" "&#x27;" "&#39;" are decoded; every other entity stays as
// written.
std::string html_to_text(std::string_view fragment);

}  // namespace larkspin::lyrics_search
