#pragma once
// Canonical name keys and the splitting of multi-valued name texts: one name gives
// one key everywhere («The  Beatles » and «the beatles» are one artist).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::canonical {

// Whether `c` is a Unicode White_Space character.
bool is_white_space(char32_t c);

// `text` without Unicode white space at either end.
std::string_view trim(std::string_view text);

// Trimmed, every character replaced by its full lower-case mapping (no context
// rules), words joined with single spaces. Empty for blank text.
std::string canonicalize(std::string_view text);

// Pieces of `text` cut at "; ", trimmed, empty pieces dropped; repeats kept.
std::vector<std::string> split_values(std::string_view text);

// split_values with repeats of a canonical key dropped (first spelling kept).
std::vector<std::string> unique_credit_names(std::string_view text);

// Pieces of `text` cut at every NUL, ';' and '\', trimmed, dropped when their key
// is empty or was seen before; first spelling kept.
std::vector<std::string> unique_names(std::string_view text);

// Multi-valued tag texts as some tag formats write them: every text cut at NUL,
// ';' and '\', each piece trimmed and kept in its first spelling when its
// canonical key is non-empty and new across all the texts of the call.
std::vector<std::string> split_tag_values(std::string_view text);
std::vector<std::string> split_tag_values(const std::optional<std::string_view>& text);
std::vector<std::string> split_tag_values(const std::vector<std::string>& texts);
std::vector<std::string> split_tag_values(const std::vector<std::string_view>& texts);
// Exact matches, so a literal or a string does not also match the optional form.
inline std::vector<std::string> split_tag_values(const std::string& text) { return split_tag_values(std::string_view(text)); }
inline std::vector<std::string> split_tag_values(const char* text) { return split_tag_values(std::string_view(text)); }

struct ArtistCreditPart {
    std::string name;
    std::optional<std::string> mbid;
};

// The credit's names paired with `ids` when there is exactly one id per name
// (otherwise no part has an id); repeats of (key, id) dropped.
std::vector<ArtistCreditPart> artist_credit_parts(std::string_view credit, const std::vector<std::string>& ids);

// The names of artist_credit_parts, in the same order.
std::vector<std::string> artist_credit_names(std::string_view credit, const std::vector<std::string>& ids);

// The ids written for the names of `old_credit`, re-ordered onto the names of
// `new_credit`: none when nothing changes (or there are no ids), an empty list
// when the ids cannot be placed on the new names.
std::optional<std::vector<std::string>> carry_artist_ids(std::string_view old_credit,
                                                         const std::vector<std::string>& old_ids,
                                                         std::string_view new_credit);

}  // namespace larkspin::canonical
