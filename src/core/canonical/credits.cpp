/*
 * Reads MusicBrainz ids out of tag text and picks the artist credit they go with. collect_mbids
 * checks and lower-cases each id, and one broken id empties the whole result of parse_mbids.
 * best_artist_credit turns both fields into names and ids through credits_of_source and then
 * compares only how many names each has.
 */
#include "core/canonical/credits.hpp"

#include <utility>

#include "core/base/strings.hpp"

namespace larkspin::canonical {

namespace {

bool is_mbid_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_mbid_token_char(char c) { return is_mbid_hex(c) || c == '-'; }


// Adds the ids of `text` to `ids`; false when a token looks like an id but is not.
bool collect_mbids(std::string_view text, std::vector<std::string>& ids) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_mbid_token_char(text[i])) {
            ++i;
            continue;
        }
        const std::size_t from = i;
        while (i < text.size() && is_mbid_token_char(text[i])) ++i;
        const std::string_view token = text.substr(from, i - from);
        // "deadbeef" (8 characters, no hyphen) is passed over as ordinary text, while "dead-beef"
        // (9 with a hyphen) counts as a broken id and fails the call.
        const bool looks_like_id =
            token.size() >= 32 || (token.size() >= 8 && token.find('-') != std::string_view::npos);
        if (!looks_like_id) continue;
        // Ids pushed before the failure stay in `ids`, so a caller must drop the list when this
        // returns false.
        if (!is_mbid(token)) return false;
        std::string id(token);
        for (char& c : id) c = base::to_lower_ascii(c);
        ids.push_back(std::move(id));
    }
    return true;
}

std::optional<std::string> credits_one_mbid(std::string_view credit, std::vector<std::string> ids) {
    if (split_values(credit).size() != 1) return std::nullopt;
    std::vector<std::string> distinct;
    // Looking only at the last kept id is enough: A, A leaves one id, while A, B, A leaves three
    // and is refused just as A, B is.
    for (auto& id : ids)
        if (distinct.empty() || distinct.back() != id) distinct.push_back(std::move(id));
    if (distinct.size() != 1) return std::nullopt;
    return std::move(distinct.front());
}

std::string credits_join_values(const std::vector<std::string>& values) {
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) joined += "; ";
        joined += values[i];
    }
    return joined;
}

struct CreditsOfSource {
    std::vector<std::string> names;
    std::vector<std::string> ids;
};

// The names of one field's values with the ids: paired (repeats of a name and
// id dropped together) when there is one id per name, else the de-duplicated
// names with the ids passed through as given.
CreditsOfSource credits_of_source(const std::vector<std::string>& values, const std::vector<std::string>& ids) {
    const std::string joined = credits_join_values(values);
    // Names are counted after joining and splitting again, so the single value "X; Y" is two names
    // and needs two ids to be paired.
    if (!ids.empty() && ids.size() == split_values(joined).size()) {
        CreditsOfSource out;
        for (auto& part : artist_credit_parts(joined, ids)) {
            out.names.push_back(std::move(part.name));
            // artist_credit_parts pairs under the same count test, so each part has an id here;
            // names and ids stay equally long.
            out.ids.push_back(part.mbid.value_or(std::string()));
        }
        return out;
    }
    return {unique_credit_names(joined), ids};
}

}  // namespace

bool is_mbid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : !is_mbid_hex(text[i])) return false;
    }
    return true;
}

std::vector<std::string> parse_mbids(std::string_view text) {
    std::vector<std::string> ids;
    // An empty list can mean that the text holds no id or that one was broken; the result does not
    // tell which.
    if (!collect_mbids(text, ids)) return {};
    return ids;
}

std::vector<std::string> parse_mbids(const std::vector<std::string>& texts) {
    std::vector<std::string> ids;
    for (const auto& text : texts)
        if (!collect_mbids(text, ids)) return {};
    return ids;
}

std::optional<std::string> single_credit_mbid(std::string_view credit, const std::vector<std::string>& id_texts) {
    return credits_one_mbid(credit, parse_mbids(id_texts));
}

std::optional<std::string> single_credit_mbid(std::string_view credit, std::string_view id_text) {
    return credits_one_mbid(credit, parse_mbids(id_text));
}

TagArtistCredit best_artist_credit(const std::vector<std::string>& artists_values,
                                   const std::vector<std::string>& artist_values, const std::vector<std::string>& ids) {
    CreditsOfSource artists = credits_of_source(artists_values, ids);
    CreditsOfSource artist = credits_of_source(artist_values, ids);
    // Artists "A", "B" against artist "A & B" is 2 names to 1, so with two ids the artists field
    // wins and each id keeps its own name.
    CreditsOfSource& winner = artists.names.size() > artist.names.size() ? artists : artist;
    if (winner.names.empty()) return {};
    return {credits_join_values(winner.names), std::move(winner.ids)};
}

}  // namespace larkspin::canonical
