#pragma once
// Artist credits with MusicBrainz artist ids: reading id lists out of tag text,
// choosing between a tag's artist fields, and moving ids written for one credit
// onto the names of another. The upserts pair names with ids by position, so
// every function here keeps the ids lined up with the names they belong to.
// Pure functions; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/canonical/names.hpp"

namespace larkspin::canonical {

// Five groups of 8, 4, 4, 4 and 12 hexadecimal digits (either case) joined by '-'.
bool is_mbid(std::string_view text);

// The ids in the texts, ASCII-lower-cased, in order, repeats kept. The texts are
// cut into tokens at every character that is neither a hexadecimal digit nor
// '-'; a token that looks like an id (32 characters or more, or 8 or more with a
// hyphen) but is not one voids the whole list, because ids that cannot all be
// read cannot be lined up with names.
std::vector<std::string> parse_mbids(std::string_view text);
std::vector<std::string> parse_mbids(const std::vector<std::string>& texts);

// The one id of a credit naming exactly one artist: none unless the credit has one
// "; " piece and the ids, consecutive repeats counted once, are exactly one.
std::optional<std::string> single_credit_mbid(std::string_view credit, const std::vector<std::string>& id_texts);
std::optional<std::string> single_credit_mbid(std::string_view credit, std::string_view id_text);

// A chosen artist credit: the names joined with "; " (none when no name was found)
// and the ids that go with them (empty without names).
struct TagArtistCredit {
    std::optional<std::string> names;
    std::vector<std::string> mbids;
    bool operator==(const TagArtistCredit&) const = default;
};

// The credit of the multi-valued artists field against that of the single artist
// field (each given as its values), both read with the same ids. The artists
// field wins only with strictly more names: on a tie the artist field is the
// one taggers and players keep up to date.
TagArtistCredit best_artist_credit(const std::vector<std::string>& artists_values,
                                   const std::vector<std::string>& artist_values, const std::vector<std::string>& ids);

// The ids written for the names of `source_credit`, put in the order of the names
// of `target_credit`: none when nothing changes (or there are no ids), an empty
// list when the ids cannot be placed on the target's names.
inline std::optional<std::vector<std::string>> align_artist_mbids(std::string_view source_credit,
                                                                  const std::vector<std::string>& ids,
                                                                  std::string_view target_credit) {
    return carry_artist_ids(source_credit, ids, target_credit);
}

}  // namespace larkspin::canonical
