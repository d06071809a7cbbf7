#pragma once
// TheAudioDB's artist search answer: the artists it knows under a name, each
// with biographies in up to ten languages and up to four backdrop pictures.
// Every member is optional text; the many other members are skipped.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::metadata::theaudiodb {

struct ArtistPayload {
    std::optional<std::string> str_artist;
    std::optional<std::string> str_biography;  // English
    std::optional<std::string> str_biography_fr;
    std::optional<std::string> str_biography_de;
    std::optional<std::string> str_biography_es;
    std::optional<std::string> str_biography_it;
    std::optional<std::string> str_biography_pt;
    std::optional<std::string> str_biography_nl;
    std::optional<std::string> str_biography_ru;
    std::optional<std::string> str_biography_jp;
    std::optional<std::string> str_biography_cn;
    std::optional<std::string> str_artist_fanart;
    std::optional<std::string> str_artist_fanart2;
    std::optional<std::string> str_artist_fanart3;
    std::optional<std::string> str_artist_fanart4;
    bool operator==(const ArtistPayload&) const = default;

    // The biography in `language` (two lower-case letters: fr de es it pt nl
    // ru ja zh; anything else means English), trimmed; the English one when that
    // is absent or blank; none when both are.
    std::optional<std::string> biography(std::string_view language) const;
    // The four backdrop fields in order, trimmed, without the absent and blank ones.
    std::vector<std::string> fanart_urls() const;
};

constexpr auto describe(wire::Tag<ArtistPayload>) {
    using A = ArtistPayload;
    return wire::record<A>(
        "ArtistPayload", wire::field("strArtist", &A::str_artist), wire::field("strBiography", &A::str_biography),
        wire::field("strBiographyFR", &A::str_biography_fr), wire::field("strBiographyDE", &A::str_biography_de),
        wire::field("strBiographyES", &A::str_biography_es), wire::field("strBiographyIT", &A::str_biography_it),
        wire::field("strBiographyPT", &A::str_biography_pt), wire::field("strBiographyNL", &A::str_biography_nl),
        wire::field("strBiographyRU", &A::str_biography_ru), wire::field("strBiographyJP", &A::str_biography_jp),
        wire::field("strBiographyCN", &A::str_biography_cn), wire::field("strArtistFanart", &A::str_artist_fanart),
        wire::field("strArtistFanart2", &A::str_artist_fanart2), wire::field("strArtistFanart3", &A::str_artist_fanart3),
        wire::field("strArtistFanart4", &A::str_artist_fanart4));
}

// "artists" null or missing: TheAudioDB knows no such artist.
struct SearchResponse {
    std::optional<std::vector<ArtistPayload>> artists;
    static tl::expected<SearchResponse, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<SearchResponse>) {
    return wire::record<SearchResponse>("SearchResponse", wire::field("artists", &SearchResponse::artists));
}

tl::expected<SearchResponse, std::string> parse_search_response(std::string_view text);

}  // namespace larkspin::metadata::theaudiodb

namespace larkspin::metadata {
using TheAudioDbArtist = theaudiodb::ArtistPayload;
}  // namespace larkspin::metadata
