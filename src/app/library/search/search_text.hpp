#pragma once
// Turning what the user typed or picked into search conditions: the terms of a
// search text, the full-text expression and LIKE patterns made of them, and the
// codec condition of the advanced search. Pure; nothing here touches a
// database. Every piece of user text ends up bound as a value, never in SQL.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/repository/tracks.hpp"

namespace larkspin::library::track_search {

// Drops every double quote, splits the rest at runs of Unicode white space and
// keeps the non-empty pieces in order. None when no piece is left; otherwise
// `has_short_term` is set when a term has fewer than three characters (Unicode
// scalar values, not bytes).
std::optional<SearchTerms> split_terms(std::string_view text);

// Each term in double quotes, joined by one space: every term is required as a
// literal string. The terms hold no double quote (split_terms removed them), so
// no term can carry query syntax.
std::string fts_match_expression(const std::vector<std::string>& terms);

// The LIKE pattern of each term, in order (for "LIKE ? ESCAPE '\'").
std::vector<std::string> like_patterns(const std::vector<std::string>& terms);

// A condition over the track table `t` and the texts to bind to its "?"
// placeholders, in placeholder order.
struct CodecClause {
    std::string sql;
    std::vector<std::string> values;
    bool operator==(const CodecClause&) const = default;
};

// The condition that a track is in one of the named formats: each name is
// upper-cased (ASCII letters) and picks a fixed condition for ALAC, AIFF, OGG,
// AAC, DSF, DFF and WAV, "0" for the empty name, and otherwise a comparison of
// the upper-cased codec with the bound name. The conditions are joined with
// " OR " inside parentheses; an empty list gives "0".
CodecClause codec_clause(const std::vector<std::string>& names);

}  // namespace larkspin::library::track_search
