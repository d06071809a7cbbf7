/*
 * Writes the Lucene-style search strings for MusicBrainz from free text. release_query() and
 * artist_query() trim their input and let query_clause() quote it as a phrase or group it as loose
 * words. Each form has its own escaping, so that a title's punctuation is searched for instead of
 * being read as syntax.
 */
#include "core/metadata/musicbrainz_query.hpp"

#include <algorithm>

#include "core/text/unicode_space.hpp"

namespace larkspin::metadata::musicbrainz {
namespace {

constexpr std::string_view kSyntaxCharacters = "!\"&()*+-/:?[]\\^{}|~";

// Operators are only operators in capitals; a lower-case piece is a plain word.
std::string_view defused_operator(std::string_view piece) {
    if (piece == "AND") return "and";
    if (piece == "OR") return "or";
    if (piece == "NOT") return "not";
    return piece;
}

// Splits at plain spaces, lowers whole-word operators, then puts a backslash before syntax
// characters: "Rock AND Roll!" becomes "Rock and Roll\!". A word such as "ANDY" is untouched, and
// repeated spaces survive as empty pieces.
std::string word_form(std::string_view value) {
    std::string joined;
    std::size_t start = 0;
    for (;;) {
        const auto space = value.find(' ', start);
        // For the last piece the length is npos, which takes the rest of the text.
        joined += defused_operator(value.substr(start, space == std::string_view::npos ? space : space - start));
        if (space == std::string_view::npos) break;
        joined += ' ';
        start = space + 1;
    }
    std::string escaped;
    escaped.reserve(joined.size());
    for (char c : joined) {
        if (kSyntaxCharacters.find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

// Inside quotes only the backslash and the quote itself are special, so 7" Mix becomes 7\" Mix and
// operators need no lowering.
std::string escape_query_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

std::string query_clause(bool exact, std::string_view field, std::string_view value) {
    std::string clause(field);
    if (exact) {
        clause += ":\"";
        clause += escape_query_value(value);
        clause += '"';
    } else {
        // The parentheses tie all the words to the field; without them only the first word would
        // belong to it.
        clause += ":(";
        clause += word_form(value);
        clause += ')';
    }
    return clause;
}

std::string release_query(std::string_view title, std::optional<std::string_view> artist, bool exact) {
    const auto trimmed = text::trim_white_space(title);
    // An empty query tells fetch_release_candidates() to send nothing.
    if (trimmed.empty()) return {};
    std::string query = query_clause(exact, "release", trimmed);
    if (artist) {
        const auto name = text::trim_white_space(*artist);
        if (!name.empty()) {
            // Joined after the values are escaped, so this AND remains a real operator. A blank
            // artist adds no clause.
            query += " AND ";
            query += query_clause(exact, "artist", name);
        }
    }
    return query;
}

std::string artist_query(std::string_view name) {
    return query_clause(true, "artist", text::trim_white_space(name));
}

std::uint32_t clamp_search_limit(std::uint32_t limit) noexcept { return std::clamp<std::uint32_t>(limit, 1, 25); }

}  // namespace larkspin::metadata::musicbrainz
