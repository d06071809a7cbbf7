#include "core/lyrics_search/megalobiz.hpp"

#include "core/lyrics_search/body.hpp"
#include "core/lyrics_search/text_matching.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics_search::megalobiz {
namespace {

constexpr double kMegalobizAccept = 65.0;

}  // namespace

std::string DETAILS_MARKER(std::string_view page_id) { return "id=\"lrc_" + std::string(page_id) + "_details\""; }

std::string title_words(std::string_view text) {
    std::string joined;
    std::size_t at = 0;
    while (at < text.size()) {
        if (const std::size_t blank = text::white_space_length_at(text, at)) {
            at += blank;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text::white_space_length_at(text, end) == 0) ++end;
        const std::string_view word = text.substr(at, end - at);
        if (word != "by") {
            if (!joined.empty()) joined.push_back(' ');
            joined.append(word);
        }
        at = end;
    }
    return joined;
}

std::optional<std::string> best_href(std::string_view page, std::string_view term) {
    std::optional<std::string> best;
    double best_score = -1;
    std::size_t at = 0;
    for (;;) {
        const std::size_t marker = page.find(kMakerLinkMarker, at);
        if (marker == std::string_view::npos) break;
        const std::size_t path_start = marker + std::string_view("href=\"").size();
        const std::size_t quote = page.find('"', path_start);
        if (quote == std::string_view::npos) break;
        const std::size_t open_end = page.find('>', quote);
        if (open_end == std::string_view::npos) {
            at = quote;
            continue;
        }
        const std::size_t close = page.find("</a>", open_end);
        if (close == std::string_view::npos) {
            at = open_end;
            continue;
        }
        const std::string words = title_words(html_to_text(page.substr(open_end + 1, close - open_end - 1)));
        if (const double score = similarity(words, term); score > best_score) {
            best_score = score;
            best = std::string(page.substr(path_start, quote - path_start));
        }
        at = close + 4;
    }
    if (!best || best_score < kMegalobizAccept) return std::nullopt;
    return best;
}

std::optional<std::string> extract_lyrics(std::string_view page, std::string_view page_id) {
    const std::size_t marker = page.find(DETAILS_MARKER(page_id));
    if (marker == std::string_view::npos) return std::nullopt;
    const std::size_t open_end = page.find('>', marker);
    if (open_end == std::string_view::npos) return std::nullopt;
    const std::size_t close = page.find("</div>", open_end);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(text::trim_white_space(html_to_text(page.substr(open_end + 1, close - open_end - 1))));
}

HitTexts classify(std::string text) {
    if (timing_level(text) > TimingLevel::Plain) return HitTexts{std::move(text), std::nullopt};
    return HitTexts{std::nullopt, std::move(text)};
}

QueryResult search(const Client& client, const SearchRequest& request) {
    const std::string& base = client.settings->megalobiz_base;
    const metadata::QueryPair query[] = {{"qry", request.term}, {"searchButton.x", "0"}, {"searchButton.y", "0"}};
    auto found = get(client, base + "/search/all", query);
    if (!found) return tl::unexpected(std::move(found.error()));
    auto page = read_text(*found);
    if (!page) return tl::unexpected(std::move(page.error()));
    const auto href = best_href(*page, request.term);
    if (!href) return ProviderHit{};
    if (href->empty() || !href->starts_with('/') || href->starts_with("//"))
        return tl::unexpected(provider_failed("megalobiz href is not a same-host relative path: " + *href));

    auto lyrics_page = get(client, base + *href, {});
    if (!lyrics_page) return tl::unexpected(std::move(lyrics_page.error()));
    auto lyrics_text = read_text(*lyrics_page);
    if (!lyrics_text) return tl::unexpected(std::move(lyrics_text.error()));
    const std::size_t dot = href->rfind('.');
    const std::string page_id = dot == std::string::npos ? *href : href->substr(dot + 1);
    auto lyrics = extract_lyrics(*lyrics_text, page_id);
    if (!lyrics) return ProviderHit{};
    return classify(std::move(*lyrics));
}

}  // namespace larkspin::lyrics_search::megalobiz
