#pragma once
// Short builders of lyric documents for the tests of the lyrics formats and
// their commands.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/lyrics/document.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::lyrics {

// Failure messages show lyric records in their JSON form.
inline void PrintTo(const Word& word, std::ostream* out) { *out << wire::to_json(word); }
inline void PrintTo(const Line& line, std::ostream* out) { *out << wire::to_json(line); }
inline void PrintTo(const Document& doc, std::ostream* out) { *out << wire::to_json(doc); }

}  // namespace larkspin::lyrics

namespace larkspin::test {

using OptMs = std::optional<std::uint64_t>;

inline lyrics::Word untimed_word(std::string text, bool joined = false) {
    return lyrics::Word{std::move(text), std::nullopt, std::nullopt, joined};
}

inline lyrics::Word timed_word(std::string text, OptMs begin, OptMs end = std::nullopt, bool joined = false) {
    return lyrics::Word{std::move(text), begin, end, joined};
}

inline lyrics::Line lyric_line(OptMs begin, std::vector<lyrics::Word> words, OptMs end = std::nullopt) {
    lyrics::Line line;
    line.begin_ms = begin;
    line.end_ms = end;
    line.words = std::move(words);
    return line;
}

// A line whose words are the untimed words of `text`.
inline lyrics::Line text_line(OptMs begin, const std::string& text, OptMs end = std::nullopt) {
    return lyric_line(begin, lyrics::collect_lines(text), end);
}

// `line` and a line feed, `count` times.
inline std::string repeated_lines(const std::string& line, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += line + "\n";
    return out;
}

inline lyrics::Document document_of(std::vector<lyrics::Line> lines) {
    lyrics::Document doc;
    doc.lines = std::move(lines);
    return doc;
}

}  // namespace larkspin::test
