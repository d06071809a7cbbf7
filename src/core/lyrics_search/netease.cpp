#include "core/lyrics_search/netease.hpp"

#include "core/lyrics_search/body.hpp"
#include "core/lyrics_search/text_matching.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics_search::netease {
namespace {


std::string text_or_empty(const wire::Value& value) {
    const auto* s = value.if_string();
    return s ? *s : std::string();
}

}  // namespace

std::optional<ScoredId> score_song(const wire::Value& song, std::string_view term) {
    const auto* id = song["id"].if_int();
    if (!id) return std::nullopt;
    const std::string name = text_or_empty(song["name"]);
    const std::string artist = text_or_empty(song["artists"][0]["name"]);
    return ScoredId{similarity(name + " " + artist, term), *id};
}

std::optional<std::int64_t> best_song(const wire::Value::Array& songs, std::string_view term) {
    return best_scored_id(songs, [&](const wire::Value& song) { return score_song(song, term); });
}

QueryResult search(const Client& client, const SearchRequest& request) {
    const std::string& base = client.settings->netease_base;
    const metadata::QueryPair query[] = {{"limit", "10"}, {"type", "1"}, {"offset", "0"}, {"s", request.term}};
    auto found = get(client, base + "/api/search/pc", query, request.netease_cookie);
    if (!found) return tl::unexpected(std::move(found.error()));
    auto answer = read_json(*found);
    if (!answer) return tl::unexpected(std::move(answer.error()));
    const auto* songs = (*answer)["result"]["songs"].if_array();
    if (!songs) return ProviderHit{};
    const auto id = best_song(*songs, request.term);
    if (!id) return ProviderHit{};

    const metadata::QueryPair lyric_query[] = {{"id", std::to_string(*id)}, {"lv", "1"}};
    auto lyric = get(client, base + "/api/song/lyric", lyric_query, request.netease_cookie);
    if (!lyric) return tl::unexpected(std::move(lyric.error()));
    auto lyric_answer = read_json(*lyric);
    if (!lyric_answer) return tl::unexpected(std::move(lyric_answer.error()));
    const auto* text = (*lyric_answer)["lrc"]["lyric"].if_string();
    if (!text || text::trim_white_space(*text).empty()) return ProviderHit{};
    if (timing_level(*text) > TimingLevel::Plain) return HitTexts{*text, std::nullopt};
    return HitTexts{std::nullopt, *text};
}

}  // namespace larkspin::lyrics_search::netease
