#include "core/lyrics_search/genius.hpp"

#include "core/lyrics_search/body.hpp"
#include "core/lyrics_search/text_matching.hpp"
#include "core/lyrics_search/url_check.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics_search::genius {
namespace {

// The section whose first hit names the song page: the first of type "song",
// else the first with hits.
const wire::Value* song_section(const wire::Value::Array& sections) {
    for (const wire::Value& section : sections)
        if (const auto* type = section["type"].if_string(); type && *type == "song") return &section;
    for (const wire::Value& section : sections)
        if (const auto* hits = section["hits"].if_array(); hits && !hits->empty()) return &section;
    return nullptr;
}

}  // namespace

std::string extract_lyrics(std::string_view page) {
    std::string lyrics;
    std::size_t at = 0;
    for (;;) {
        const std::size_t marker = page.find(kLyricsContainerMarker, at);
        if (marker == std::string_view::npos) break;
        const std::size_t open_end = page.find('>', marker);
        if (open_end == std::string_view::npos) break;
        const std::size_t close = page.find("</div>", open_end);
        if (close == std::string_view::npos) break;
        const std::string block = html_to_text(page.substr(open_end + 1, close - open_end - 1));
        if (!lyrics.empty()) lyrics.push_back('\n');
        lyrics.append(text::trim_white_space(block));
        at = close + 6;
    }
    return lyrics;
}

std::string strip_header(std::string_view text) {
    const std::string_view t = text::trim_start_white_space(text);
    std::size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
    constexpr std::string_view kContributor = " Contributor";
    if (digits == 0 || t.substr(digits).substr(0, kContributor.size()) != kContributor) return std::string(text);
    std::string_view rest = t.substr(digits + kContributor.size());
    if (rest.starts_with('s')) rest.remove_prefix(1);
    constexpr std::string_view kLyrics = " Lyrics";
    for (std::size_t at = rest.find(kLyrics); at != std::string_view::npos; at = rest.find(kLyrics, at + 1)) {
        const std::size_t after = at + kLyrics.size();
        if (after == rest.size() || rest[after] == '\r' || rest[after] == '\n')
            return std::string(text::trim_start_white_space(rest.substr(after)));
    }
    return std::string(text);
}

QueryResult search(const Client& client, const SearchRequest& request) {
    const SearchSettings& settings = *client.settings;
    const metadata::QueryPair query[] = {{"per_page", "5"}, {"q", request.term}};
    auto found = get(client, settings.genius_base + "/api/search/multi", query, request.genius_cookie);
    if (!found) return tl::unexpected(std::move(found.error()));
    auto answer = read_json(*found);
    if (!answer) return tl::unexpected(std::move(answer.error()));
    const auto* sections = (*answer)["response"]["sections"].if_array();
    if (!sections || sections->empty()) return ProviderHit{};
    const wire::Value* section = song_section(*sections);
    if (!section) return ProviderHit{};
    const auto* hits = (*section)["hits"].if_array();
    if (!hits || hits->empty()) return ProviderHit{};
    const auto* url = (*hits)[0]["result"]["url"].if_string();
    if (!url) return ProviderHit{};
    if (auto checked = validate_url(*url, settings.genius_page_hosts); !checked)
        return tl::unexpected(std::move(checked.error()));

    // The page gets no cookie: it belongs to the search API alone.
    auto page = get(client, *url, {});
    if (!page) return tl::unexpected(std::move(page.error()));
    auto page_text = read_text(*page);
    if (!page_text) return tl::unexpected(std::move(page_text.error()));
    std::string lyrics = strip_header(extract_lyrics(*page_text));
    if (text::trim_white_space(lyrics).empty()) return ProviderHit{};
    return HitTexts{std::nullopt, std::move(lyrics)};
}

}  // namespace larkspin::lyrics_search::genius
