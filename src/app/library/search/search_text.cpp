/*
 * Turns typed text and picked format names into the pieces of a track search. split_terms produces
 * the terms; fts_match_expression and like_patterns each turn that same list into their own form,
 * one for full-text matching and one for LIKE. codec_clause works apart from them and builds SQL
 * out of fixed fragments, with a bound value only for names outside its table.
 */
#include "app/library/search/search_text.hpp"

#include <array>
#include <utility>

#include "core/base/strings.hpp"
#include "core/repository/like_pattern.hpp"
#include "core/text/fold.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::library::track_search {

namespace {

constexpr std::size_t kShortTermChars = 3;

// Counts decoded code points, not bytes: "é" takes two bytes in UTF-8 but counts as one.
std::size_t search_term_chars(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) text::next_code_point(text, pos);
    return count;
}

struct CodecFragment {
    std::string_view name;
    std::string_view sql;
};

// The fixed conditions hold no placeholder, so a name found here must add no bound value. COALESCE
// makes a null codec compare as '' and so give false instead of null. ALAC and AAC divide the rows
// with codec AAC by bit_depth: set means ALAC, null means AAC.
constexpr std::array<CodecFragment, 8> kCodecFragments{{
    {"", "0"},
    {"ALAC",
     "(UPPER(COALESCE(t.codec, '')) = 'ALAC' OR (UPPER(COALESCE(t.codec, '')) = 'AAC' AND t.bit_depth IS NOT NULL))"},
    {"AIFF",
     "(UPPER(COALESCE(t.codec, '')) = 'AIFF' OR (UPPER(COALESCE(t.codec, '')) = 'PCM' AND "
     "(LOWER(t.file_path) LIKE '%.aif' OR LOWER(t.file_path) LIKE '%.aiff')))"},
    {"OGG", "UPPER(COALESCE(t.codec, '')) = 'VORBIS'"},
    {"AAC", "(UPPER(COALESCE(t.codec, '')) = 'AAC' AND t.bit_depth IS NULL)"},
    {"DSF", "(t.codec IS NOT NULL AND LOWER(t.file_path) LIKE '%.dsf')"},
    {"DFF", "(t.codec IS NOT NULL AND LOWER(t.file_path) LIKE '%.dff')"},
    {"WAV",
     "(UPPER(COALESCE(t.codec, '')) = 'WAV' OR (UPPER(COALESCE(t.codec, '')) = 'PCM' AND "
     "LOWER(t.file_path) LIKE '%.wav'))"},
}};
constexpr std::string_view kOtherCodecFragment = "(t.codec IS NOT NULL AND UPPER(t.codec) = ?)";

}  // namespace

std::optional<SearchTerms> split_terms(std::string_view text) {
    std::string unquoted;
    unquoted.reserve(text.size());
    // Quotes go before the split, so they neither group words nor separate them: ab"cd becomes the
    // one term abcd, while "hi there" in quotes still gives two terms, and hi sets has_short_term.
    for (const char c : text)
        if (c != '"') unquoted += c;

    SearchTerms out;
    std::size_t pos = 0;
    while (pos < unquoted.size()) {
        if (const auto blank = text::white_space_length_at(unquoted, pos); blank > 0) {
            pos += blank;
            continue;
        }
        const std::size_t start = pos;
        while (pos < unquoted.size() && text::white_space_length_at(unquoted, pos) == 0) {
            std::size_t next = pos;
            text::next_code_point(unquoted, next);
            pos = next;
        }
        std::string term = unquoted.substr(start, pos - start);
        if (search_term_chars(term) < kShortTermChars) out.has_short_term = true;
        out.terms.push_back(std::move(term));
    }
    if (out.terms.empty()) return std::nullopt;
    return out;
}

std::string fts_match_expression(const std::vector<std::string>& terms) {
    std::string out;
    for (const auto& term : terms) {
        if (!out.empty()) out += ' ';
        out += '"';
        out += term;
        out += '"';
    }
    return out;
}

std::vector<std::string> like_patterns(const std::vector<std::string>& terms) {
    std::vector<std::string> out;
    out.reserve(terms.size());
    for (const auto& term : terms) out.push_back(sql_like_pattern(term));
    return out;
}

// Example: {"flac", "ogg"} gives the bound comparison, " OR ", then the VORBIS condition, with
// values {"FLAC"}. A name given twice repeats its condition and, if bound, its value.
CodecClause codec_clause(const std::vector<std::string>& names) {
    if (names.empty()) return CodecClause{"0", {}};
    CodecClause out;
    out.sql = "(";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out.sql += " OR ";
        std::string upper = base::to_upper_ascii(names[i]);
        std::string_view fragment = kOtherCodecFragment;
        for (const auto& known : kCodecFragments) {
            if (upper == known.name) {
                fragment = known.sql;
                break;
            }
        }
        out.sql += fragment;
        // One value for each "?" added, in the same order; the caller's binding by position
        // depends on it.
        if (fragment == kOtherCodecFragment) out.values.push_back(std::move(upper));
    }
    out.sql += ")";
    return out;
}

}  // namespace larkspin::library::track_search
