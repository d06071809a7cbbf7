/*
 * Turns a Last.fm biography into plain text in three passes, each working on the result of the one
 * before: anchors go with their content, other tags go but leave their content, and white space
 * folds to single blanks. The order matters: if tags went first, a link's text would lose the "<a"
 * that marks it and stay in the biography. No state is kept between calls.
 */
#include "core/metadata/lastfm_biography.hpp"

#include "core/text/unicode_space.hpp"

namespace larkspin::metadata::lastfm {
namespace {

bool is_word_char(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The end of an anchor element starting at `at` ("<a" then a word boundary, the
// tag through its ">", then the content up to the first "</a>" on the same
// line), or npos when none starts there.
std::size_t anchor_end(std::string_view text, std::size_t at) {
    if (text.compare(at, 2, "<a") != 0) return std::string_view::npos;
    // "<abbr>" is no anchor, while "<a>" and "<a href" are.
    if (at + 2 < text.size() && is_word_char(text[at + 2])) return std::string_view::npos;
    const std::size_t tag_close = text.find('>', at + 2);
    if (tag_close == std::string_view::npos) return std::string_view::npos;
    const std::size_t close = text.find("</a>", tag_close + 1);
    if (close == std::string_view::npos) return std::string_view::npos;
    // An anchor refused here loses only its tags, in without_tags; its text stays.
    if (text.substr(tag_close + 1, close - tag_close - 1).find('\n') != std::string_view::npos)
        return std::string_view::npos;
    return close + 4;
}

std::string without_anchors(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t end = anchor_end(text, at); end != std::string_view::npos) {
            at = end;
            continue;
        }
        out += text[at++];
    }
    return out;
}

std::string without_tags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '<') {
            const std::size_t close = text.find('>', at + 1);
            // "<>" and a "<" with no ">" after it count as ordinary text, so "a < b" comes out
            // unchanged.
            if (close != std::string_view::npos && close > at + 1) {
                at = close + 1;
                continue;
            }
        }
        out += text[at++];
    }
    return out;
}

std::string joined_words(std::string_view text) {
    std::string out;
    bool pending_blank = false;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t blank = text::white_space_length_at(text, at); blank > 0) {
            // A blank is written only ahead of a later word, so neither end of the result gets
            // one: "  a   b " becomes "a b".
            pending_blank = !out.empty();
            at += blank;
            continue;
        }
        if (pending_blank) out += ' ';
        pending_blank = false;
        out += text[at++];
    }
    return out;
}

}  // namespace

std::string clean_wiki_text(std::string_view text) { return joined_words(without_tags(without_anchors(text))); }

}  // namespace larkspin::metadata::lastfm
