#include "core/text/same_words.hpp"

#include "core/text/unicode_space.hpp"

namespace larkspin::text {
namespace {

// Steps over white space from `at`; the position of the next word or the end.
std::size_t same_words_skip_space(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        const std::size_t width = white_space_length_at(text, at);
        if (width == 0) break;
        at += width;
    }
    return at;
}

// The end of the word that starts at `at`.
std::size_t same_words_word_end(std::string_view text, std::size_t at) {
    while (at < text.size() && white_space_length_at(text, at) == 0) ++at;
    return at;
}

}  // namespace

bool same_words(std::string_view a, std::string_view b) {
    std::size_t i = same_words_skip_space(a, 0);
    std::size_t j = same_words_skip_space(b, 0);
    while (i < a.size() && j < b.size()) {
        const std::size_t end_a = same_words_word_end(a, i);
        const std::size_t end_b = same_words_word_end(b, j);
        if (a.substr(i, end_a - i) != b.substr(j, end_b - j)) return false;
        i = same_words_skip_space(a, end_a);
        j = same_words_skip_space(b, end_b);
    }
    return i == a.size() && j == b.size();
}

}  // namespace larkspin::text
