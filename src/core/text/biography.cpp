/*
 * Cleans up biography text and shortens it to an opening excerpt. Lengths are counted in Unicode
 * code points, not bytes, so accented text is not cut sooner than plain text.
 */
#include "core/text/biography.hpp"

#include <vector>

#include "core/text/unicode_space.hpp"

namespace larkspin::text {
namespace {

constexpr std::size_t kShortBiographyChars = 280;
constexpr std::string_view kEllipsis = "\u2026";

std::size_t scalar_count(std::string_view text) noexcept {
    std::size_t count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "é" is two bytes but counts
    // once.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // A blank may span several bytes, so the step is its length. Runs of blanks yield no empty
        // words.
        if (const std::size_t blank = white_space_length_at(text, at); blank > 0) {
            if (at > start) words.push_back(text.substr(start, at - start));
            at += blank;
            start = at;
        } else {
            ++at;
        }
    }
    if (start < text.size()) words.push_back(text.substr(start));
    return words;
}

}  // namespace

std::string normalize_newlines(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Drops just the CR; the LF is copied on the next round.
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
        out += text[at];
    }
    return std::string(trim_white_space(out));
}

std::string short_biography(std::string_view text) {
    // Needs LF line ends: text with CR LF has no "\n\n" and would be taken whole, so
    // normalize_newlines belongs before this.
    const std::string_view paragraph = text.substr(0, text.find("\n\n"));
    const auto words = words_of(paragraph);
    std::string joined;
    for (const auto word : words) {
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    // Measured after joining, so surplus blanks do not force a cut.
    if (scalar_count(joined) <= kShortBiographyChars) return joined;
    std::string cut;
    std::size_t cut_chars = 0;
    for (const auto word : words) {
        const std::size_t word_chars = scalar_count(word);
        if (cut_chars + word_chars > kShortBiographyChars - 1) break;
        if (!cut.empty()) {
            cut += ' ';
            ++cut_chars;
        }
        cut += word;
        cut_chars += word_chars;
    }
    return cut + std::string(kEllipsis);
}

}  // namespace larkspin::text
