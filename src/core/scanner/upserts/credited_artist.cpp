/*
 * Splits a credit into its names and ids and works out each name's key and pinyin without a
 * database, so the artist upsert can use them as they are.
 */
#include "core/scanner/upserts/credited_artist.hpp"

#include "core/canonical/names.hpp"
#include "core/canonical/pinyin.hpp"

namespace larkspin::scanner::upserts {

std::vector<CreditedArtist> credited_artists(const std::optional<std::string>& credit,
                                             const std::vector<std::string>& mbids) {
    std::vector<CreditedArtist> artists;
    if (!credit) return artists;
    for (auto& part : canonical::artist_credit_parts(*credit, mbids)) {
        std::string key = canonical::canonicalize(canonical::trim(part.name));
        std::string pinyin = canonical::pinyin_blob(part.name).value_or("");
        // The name is moved away here, so the key and pinyin must be made before.
        artists.push_back({std::move(part.name), std::move(part.mbid), std::move(key), std::move(pinyin)});
    }
    return artists;
}

}  // namespace larkspin::scanner::upserts
