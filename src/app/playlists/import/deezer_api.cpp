#include "app/playlists/import/deezer_api.hpp"

#include <nlohmann/json.hpp>

namespace larkspin::playlists::deezer_api {
namespace {

using Json = nlohmann::json;
using deezer::DeezerError;

constexpr std::chrono::milliseconds kApiTimeout{5'000};

std::optional<std::string> string_member(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::int64_t> integer_member(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

// The answer as JSON, or the refusal its error object states.
tl::expected<Json, DeezerError> read_answer(const http::Client::Fetched& answer) {
    if (answer.status == 429) return tl::unexpected(DeezerError{DeezerError::RateLimited{}});
    Json json;
    try {
        json = Json::parse(answer.body);
    } catch (const Json::exception& e) {
        return tl::unexpected(DeezerError{DeezerError::NotExpectedJson{e.what()}});
    }
    if (json.is_object()) {
        if (const auto it = json.find("error"); it != json.end() && it->is_object()) {
            return tl::unexpected(DeezerError{DeezerError::Refused{deezer::DeezerApiError{
                string_member(*it, "type"), string_member(*it, "message"), integer_member(*it, "code")}}});
        }
    }
    if (answer.status < 200 || answer.status > 299)
        return tl::unexpected(DeezerError{DeezerError::RequestFailed{"HTTP status " + std::to_string(answer.status)}});
    if (!json.is_object())
        return tl::unexpected(DeezerError{DeezerError::NotExpectedJson{"expected a JSON object"}});
    return json;
}

tl::expected<Json, DeezerError> get(const http::Client& client, const std::string& url) {
    auto answer = client.fetch(http::Request{"GET", url, {}, std::nullopt}, kMaxAnswerBytes);
    if (!answer) {
        if (answer.error().kind == http::Error::Kind::TooLarge)
            return tl::unexpected(DeezerError{DeezerError::TooLarge{kMaxAnswerBytes}});
        return tl::unexpected(deezer::http_error_without_url(answer.error().display(), url));
    }
    return read_answer(*answer);
}

PlaylistTrack track_of(const Json& item) {
    PlaylistTrack track;
    track.title = string_member(item, "title").value_or("");
    track.duration_s = integer_member(item, "duration").value_or(0);
    if (const auto it = item.find("artist"); it != item.end()) track.artist = string_member(*it, "name");
    if (const auto it = item.find("album"); it != item.end()) track.album = string_member(*it, "title");
    track.isrc = string_member(item, "isrc");
    return track;
}

}  // namespace

tl::expected<Api, deezer::DeezerError> Api::create(std::string base) {
    http::ClientOptions options;
    options.user_agent = std::string(kUserAgent);
    options.connect_timeout = kApiTimeout;
    options.wait_timeout = kApiTimeout;
    options.max_body_bytes = kMaxAnswerBytes;
    auto client = http::Client::create(std::move(options));
    if (!client) return tl::unexpected(DeezerError{DeezerError::RequestFailed{client.error().display()}});
    while (base.ends_with('/')) base.pop_back();
    return Api(std::move(base), std::move(*client));
}

tl::expected<std::string, deezer::DeezerError> Api::playlist_title(std::uint64_t id) const {
    auto json = get(client_, base_ + "/playlist/" + std::to_string(id));
    if (!json) return tl::unexpected(std::move(json.error()));
    return string_member(*json, "title").value_or("");
}

tl::expected<TracksPage, deezer::DeezerError> Api::tracks_page(std::uint64_t id, std::size_t index) const {
    auto json = get(client_, base_ + "/playlist/" + std::to_string(id) + "/tracks?index=" + std::to_string(index) +
                                 "&limit=100");
    if (!json) return tl::unexpected(std::move(json.error()));
    TracksPage page;
    if (const auto data = json->find("data"); data != json->end() && data->is_array())
        for (const Json& item : *data)
            if (item.is_object()) page.tracks.push_back(track_of(item));
    const auto next = json->find("next");
    page.has_next = next != json->end() && !next->is_null();
    return page;
}

}  // namespace larkspin::playlists::deezer_api
