#include "core/lyrics/document.hpp"

#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics {

namespace {

// Calls `piece` with each run of non-white-space characters of `text`.
template <class Piece>
void for_each_piece(std::string_view text, Piece&& piece) {
    std::size_t pos = 0;
    std::size_t start = std::string_view::npos;
    while (pos < text.size()) {
        const auto b = static_cast<unsigned char>(text[pos]);
        const bool ascii_word_byte = b < 0x80 && b != ' ' && (b < 0x09 || b > 0x0D);
        if (ascii_word_byte) {  // the common case, without decoding
            if (start == std::string_view::npos) start = pos;
            ++pos;
            continue;
        }
        if (const std::size_t space = text::white_space_length_at(text, pos)) {
            if (start != std::string_view::npos) piece(std::string_view(text.data() + start, pos - start));
            start = std::string_view::npos;
            pos += space;
            continue;
        }
        if (start == std::string_view::npos) start = pos;
        ++pos;
    }
    if (start != std::string_view::npos) piece(text.substr(start));
}

}  // namespace

std::string line_text(const Line& line) {
    std::string out;
    for (std::size_t i = 0; i < line.words.size(); ++i) {
        out += line.words[i].text;
        if (!line.words[i].joined && i + 1 < line.words.size()) out += ' ';
    }
    return out;
}

void append_untimed_words(std::string_view text, std::vector<Word>& words) {
    // Made with its text rather than filled after: an assignment costs more than
    // building a short string once, and a reader makes one per word.
    for_each_piece(text, [&](std::string_view piece) { words.push_back(Word{std::string(piece), {}, {}, false}); });
}

std::vector<Word> collect_lines(std::string_view text) {
    std::vector<Word> words;
    append_untimed_words(text, words);
    return words;
}

std::string normalize_spaces(std::string_view text) {
    std::string out;
    for_each_piece(text, [&](std::string_view piece) {
        if (!out.empty()) out += ' ';
        out += piece;
    });
    return out;
}

}  // namespace larkspin::lyrics
