#pragma once
// One artist of a track's joined credit, with the canonical key its artist row
// is found by: what the scan's readers make from a file's credit, so that the
// writer only looks the keys up.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::scanner::upserts {

struct CreditedArtist {
    std::string name;                 // trimmed, as the credit spells it
    std::optional<std::string> mbid;  // paired only when the credit has one id per name
    std::string key;                  // canonical::canonicalize(name)
    std::string pinyin;               // canonical::pinyin_blob(name); empty when it has none
};

// The credit's artists in credit order, repeats of (key, id) dropped, the ids
// paired as canonical::artist_credit_parts pairs them; none without a credit.
std::vector<CreditedArtist> credited_artists(const std::optional<std::string>& credit,
                                             const std::vector<std::string>& mbids);

}  // namespace larkspin::scanner::upserts
