/*
 * Decodes the search answer and picks usable text out of an artist's optional fields. Decoding is
 * driven by the describe overloads in the header, which tie JSON names to members. Fields keep the
 * text as decoded; trimming happens on each accessor call, where a blank field counts as absent.
 */
#include "core/metadata/theaudiodb_records.hpp"

#include "core/text/unicode_space.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::metadata::theaudiodb {
namespace {

std::optional<std::string> trimmed_text(const std::optional<std::string>& field) {
    if (!field) return std::nullopt;
    const auto text = text::trim_white_space(*field);
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

}  // namespace

std::optional<std::string> ArtistPayload::biography(std::string_view language) const {
    // A pointer selects the field without copying a long biography. The codes "ja" and "zh" map to
    // the members ending in jp and cn.
    const std::optional<std::string>* chosen = &str_biography;
    if (language == "fr") chosen = &str_biography_fr;
    else if (language == "de") chosen = &str_biography_de;
    else if (language == "es") chosen = &str_biography_es;
    else if (language == "it") chosen = &str_biography_it;
    else if (language == "pt") chosen = &str_biography_pt;
    else if (language == "nl") chosen = &str_biography_nl;
    else if (language == "ru") chosen = &str_biography_ru;
    else if (language == "ja") chosen = &str_biography_jp;
    else if (language == "zh") chosen = &str_biography_cn;
    // With "fr" and a French field of only spaces, this yields nothing and the English text is
    // returned instead.
    if (auto text = trimmed_text(*chosen)) return text;
    return trimmed_text(str_biography);
}

std::vector<std::string> ArtistPayload::fanart_urls() const {
    std::vector<std::string> urls;
    // Gaps close up: with only the first and third fields filled, the result has two entries, so
    // an index does not tell which field a URL came from.
    for (const auto* field : {&str_artist_fanart, &str_artist_fanart2, &str_artist_fanart3, &str_artist_fanart4})
        if (auto url = trimmed_text(*field)) urls.push_back(std::move(*url));
    return urls;
}

tl::expected<SearchResponse, std::string> SearchResponse::from_json(std::string_view text) {
    return wire::from_json<SearchResponse>(text);
}

tl::expected<SearchResponse, std::string> parse_search_response(std::string_view text) {
    return SearchResponse::from_json(text);
}

}  // namespace larkspin::metadata::theaudiodb
