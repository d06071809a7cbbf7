/*
 * Joins the entries in order and adds no separator itself: without a join phrase two names run
 * together, and an empty credit gives empty text.
 */
#include "app/library/services/shared/credit_text.hpp"

#include "core/text/unicode_space.hpp"

namespace larkspin::library::musicbrainz {

std::string credit_text(const std::vector<ArtistCreditEntry>& credit) {
    std::string out;
    for (const auto& entry : credit) {
        out += entry.name.empty() ? entry.artist_name : entry.name;
        if (entry.join_phrase) out += *entry.join_phrase;
    }
    return std::string(text::trim_white_space(out));
}

}  // namespace larkspin::library::musicbrainz
