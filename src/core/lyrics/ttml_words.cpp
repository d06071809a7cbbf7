/*
 * Walks the text once by code point, remembering where the open piece starts, and closes that
 * piece at each white space and at the end of the text.
 */
#include "core/lyrics/ttml_words.hpp"

#include "core/text/fold.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics {

void ttml_split_words(std::string_view text, std::vector<Word>& words) {
    std::size_t pos = 0;
    bool first = true;
    std::size_t piece_start = std::string_view::npos;
    auto close_piece = [&](std::size_t end) {
        if (piece_start == std::string_view::npos) return;
        words.emplace_back().text.assign(text.substr(piece_start, end - piece_start));
        piece_start = std::string_view::npos;
    };
    while (pos < text.size()) {
        const std::size_t at = pos;
        const std::size_t space_length = text::white_space_length_at(text, at);
        const bool space = space_length != 0;
        if (space) pos += space_length;
        else if (static_cast<unsigned char>(text[at]) < 0x80) ++pos;  // ASCII, the common case, without decoding
        else text::next_code_point(text, pos);
        // Done on the first code point, before a piece is appended, so back() is still the
        // previous span's word.
        if (first && space && !words.empty()) words.back().joined = false;
        first = false;
        if (space) {
            close_piece(at);
        } else if (piece_start == std::string_view::npos) {
            piece_start = at;
        }
    }
    // close_piece clears piece_start, so this is read first. After trailing white space no piece
    // is open, and the last word keeps joined = false.
    const bool had_open_piece = piece_start != std::string_view::npos;
    close_piece(text.size());
    if (had_open_piece) words.back().joined = true;  // the text ends inside a word
}

}  // namespace larkspin::lyrics
