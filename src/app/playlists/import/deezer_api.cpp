#include "app/playlists/import/deezer_api.hpp"

#include "core/wire/value.hpp"

namespace larkspin::playlists::deezer_api {
namespace {

using wire::Value;
using deezer::DeezerError;

constexpr std::chrono::milliseconds kApiTimeout{5'000};

std::optional<std::string> string_member(const Value& object, const char* key) {
    if (const auto* text = object[key].if_string()) return *text;
    return std::nullopt;
}

std::optional<std::int64_t> integer_member(const Value& object, const char* key) {
    if (const auto* number = object[key].if_int()) return *number;
    return std::nullopt;
}

// The answer as JSON, or the refusal its error object states.
tl::expected<Value, DeezerError> read_answer(const http::Client::Fetched& answer) {
    if (answer.status == 429) return tl::unexpected(DeezerError{DeezerError::RateLimited{}});
    auto json = Value::parse(answer.body);
    if (!json) return tl::unexpected(DeezerError{DeezerError::NotExpectedJson{std::move(json.error())}});
    if (const Value& error = (*json)["error"]; error.is_object()) {
        return tl::unexpected(DeezerError{DeezerError::Refused{deezer::DeezerApiError{
            string_member(error, "type"), string_member(error, "message"), integer_member(error, "code")}}});
    }
    if (answer.status < 200 || answer.status > 299)
        return tl::unexpected(DeezerError{DeezerError::RequestFailed{"HTTP status " + std::to_string(answer.status)}});
    if (!json->is_object())
        return tl::unexpected(DeezerError{DeezerError::NotExpectedJson{"expected a JSON object"}});
    return std::move(*json);
}

tl::expected<Value, DeezerError> get(const http::Client& client, const std::string& url) {
    auto answer = client.fetch(http::Request{"GET", url, {}, std::nullopt}, kMaxAnswerBytes);
    if (!answer) {
        if (answer.error().kind == http::Error::Kind::TooLarge)
            return tl::unexpected(DeezerError{DeezerError::TooLarge{kMaxAnswerBytes}});
        return tl::unexpected(deezer::http_error_without_url(answer.error().display(), url));
    }
    return read_answer(*answer);
}

PlaylistTrack track_of(const Value& item) {
    PlaylistTrack track;
    track.title = string_member(item, "title").value_or("");
    track.duration_s = integer_member(item, "duration").value_or(0);
    track.artist = string_member(item["artist"], "name");
    track.album = string_member(item["album"], "title");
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
    for (const Value& item : (*json)["data"].elements())
        if (item.is_object()) page.tracks.push_back(track_of(item));
    page.has_next = !(*json)["next"].is_null();
    return page;
}

}  // namespace larkspin::playlists::deezer_api
