/*
 * Sends Last.fm requests and sorts their outcomes into values, empty answers and typed errors.
 * Unsigned reads go through read_unsigned with their parameters in the address; signed calls go
 * through call_signed as a POST form, and accepted then judges the status for the calls that
 * return no value. Both paths test for offline mode before sending, cap the body at kJsonAnswerCap
 * and let a refusal found in the body outrank the HTTP status. Between calls the client holds only
 * config_ and http_.
 */
#include "core/metadata/lastfm_client.hpp"

#include "core/base/utf8_lossy.hpp"
#include "core/metadata/lastfm_signature.hpp"
#include "core/metadata/query.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::metadata {
namespace {

// Only read_unsigned turns this code into an empty answer; in a signed call it is an Api error
// like any other code.
constexpr std::int64_t kUnknownArtistCode = 6;

// The braces fill LastfmError by position: kind, text, code, message, limit. As text and message
// are both strings, swapping those two members would still compile and put the words in the wrong
// one.
LastfmError lastfm_network_error(std::string text) { return LastfmError{LastfmError::Kind::Network, std::move(text), 0, {}, 0}; }
LastfmError api_error(std::int64_t code, std::string message) {
    return LastfmError{LastfmError::Kind::Api, {}, code, std::move(message), 0};
}

// An absent list gives none, while a present but empty one gives an empty vector, so callers can
// tell the two apart.
std::optional<std::vector<LastfmSimilarArtist>> payload_of(LastfmSimilarResponse answer) {
    if (!answer.similarartists) return std::nullopt;
    return std::move(answer.similarartists->artist);
}
std::optional<LastfmArtistPayload> payload_of(LastfmArtistGetInfoResponse answer) { return std::move(answer.artist); }

}  // namespace

// What code means depends on kind: for Api it is Last.fm's own number, or -1 for an answer this
// client could not use; for BadStatus it is the HTTP status. A new kind needs its own case here,
// or its text comes out empty.
std::string LastfmError::display() const {
    switch (kind) {
        case Kind::Network: return "network: " + text;
        case Kind::Api: return "Last.fm API error " + std::to_string(code) + ": " + message;
        case Kind::TooLarge: return "Last.fm's answer exceeds " + std::to_string(limit) + " bytes";
        case Kind::Offline: return std::string(kOfflineText);
        case Kind::BadStatus: return "Last.fm answered HTTP " + std::to_string(code);
    }
    return {};
}

namespace lastfm {

tl::expected<std::string, LastfmError> read_text_capped(http::Response& response) {
    auto body = read_capped_body(response, kJsonAnswerCap);
    if (!body) {
        if (body.error().kind == CappedBodyError::Kind::TooLarge)
            return tl::unexpected(LastfmError{LastfmError::Kind::TooLarge, {}, 0, {}, body.error().limit});
        return tl::unexpected(lastfm_network_error(body.error().text));
    }
    // Replacing bad bytes can make the text longer than the cap, since U+FFFD takes three bytes in
    // UTF-8.
    return base::utf8_lossy(*body);
}

}  // namespace lastfm

// config_ must stay declared before http_: members are initialised in declaration order, and http_
// takes its timeout from config_ because config has been moved from by then.
LastfmClient::LastfmClient(LastfmConfig config)
    : config_(std::move(config)), http_(build_http_client(kLastfmUserAgent, config_.timeout)) {}

// Success holds either the decoded answer or an empty optional for an unknown artist; every other
// outcome is an error. The template can be defined here because both of its callers are in this
// file.
template <class Answer>
tl::expected<std::optional<Answer>, ProviderError> LastfmClient::read_unsigned(std::string_view method, std::string_view artist,
                                                                std::string_view api_key,
                                                                std::optional<std::uint32_t> limit) const {
    if (offline_now(config_.is_offline)) return tl::unexpected(ProviderError::offline());
    std::vector<QueryPair> query = {{"method", std::string(method)},
                                    {"artist", std::string(artist)},
                                    {"api_key", std::string(api_key)},
                                    {"format", "json"},
                                    {"autocorrect", "1"}};
    if (limit) query.push_back({"limit", std::to_string(*limit)});
    http::Request request;
    // The address carries the API key from here on, so it must stay out of logs and error texts.
    request.url = with_query(config_.base, query);
    auto response = http_.send(request);
    if (!response) return tl::unexpected(ProviderError::http(response.error()));
    const int status = response->status();
    // The body is read whatever the status: a refusal explains itself in it.
    auto body = read_capped_body(*response, kJsonAnswerCap);
    if (!body) return tl::unexpected(ProviderError::from(body.error()));
    auto answer = wire::from_json<Answer>(*body);
    if (!answer) {
        // A failed status says more than the decode error it causes: an HTML page sent with 503
        // gives bad_status(503), the same page sent with 200 gives the decode error.
        if (!is_success_status(status)) return tl::unexpected(ProviderError::bad_status(status));
        return tl::unexpected(ProviderError::decode(std::move(answer.error())));
    }
    // The service's own error code decides before the status does.
    if (answer->error) {
        // A 404 that carries code 6 is still an empty answer, since the status is tested only
        // further down.
        if (*answer->error == kUnknownArtistCode) return std::optional<Answer>{};
        return tl::unexpected(ProviderError::refused(*answer->error));
    }
    // Catches a failed status whose body decodes but names no error.
    if (!is_success_status(status)) return tl::unexpected(ProviderError::bad_status(status));
    return std::optional<Answer>(std::move(*answer));
}

tl::expected<std::optional<LastfmArtistPayload>, ProviderError> LastfmClient::artist_get_info(
    std::string_view artist, std::string_view api_key) const {
    auto answer = read_unsigned<LastfmArtistGetInfoResponse>("artist.getinfo", artist, api_key, std::nullopt);
    if (!answer) return tl::unexpected(std::move(answer.error()));
    if (!*answer) return std::optional<LastfmArtistPayload>{};
    // None can also come from payload_of, when the answer decodes without an artist; callers
    // cannot tell that from code 6.
    return payload_of(std::move(**answer));
}

tl::expected<std::optional<std::vector<LastfmSimilarArtist>>, ProviderError> LastfmClient::artist_get_similar(
    std::string_view artist, std::string_view api_key, std::uint32_t limit) const {
    auto answer = read_unsigned<LastfmSimilarResponse>("artist.getsimilar", artist, api_key, limit);
    if (!answer) return tl::unexpected(std::move(answer.error()));
    if (!*answer) return std::optional<std::vector<LastfmSimilarArtist>>{};
    return payload_of(std::move(**answer));
}

tl::expected<LastfmClient::SignedAnswer, LastfmError> LastfmClient::call_signed(std::vector<std::pair<std::string, std::string>> params,
                                                                 std::string_view secret) const {
    if (offline_now(config_.is_offline)) return tl::unexpected(LastfmError{LastfmError::Kind::Offline, {}, 0, {}, 0});
    // The signature has to be taken before api_sig and format are added: Last.fm computes it
    // without them and would refuse the call otherwise.
    const std::string signature = lastfm::api_signature(params, secret);
    params.emplace_back("api_sig", signature);
    params.emplace_back("format", "json");
    std::vector<QueryPair> form;
    form.reserve(params.size());
    for (const auto& [name, value] : params) form.push_back({name, value});

    http::Request request;
    request.method = "POST";
    // The address is the bare endpoint; password, session key and signature travel in the body.
    request.url = config_.base;
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    request.body = form_encoded(form);
    auto response = http_.send(request);
    if (!response) return tl::unexpected(lastfm_network_error(error::network_error_text(response.error())));
    auto text = lastfm::read_text_capped(*response);
    if (!text) return tl::unexpected(std::move(text.error()));
    // A refusal body decides whatever the status says.
    if (auto refusal = LastfmErrorBody::from_json(*text)) return tl::unexpected(api_error(refusal->error, refusal->message));
    // The status goes along unjudged: accepted tests it, while get_mobile_session goes by the body
    // alone.
    return SignedAnswer{response->status(), std::move(*text)};
}

// A failed status with no refusal body is no acceptance either: a scrobble taken
// as sent would be lost, and a now-playing notice would be logged as delivered.
tl::expected<void, LastfmError> LastfmClient::accepted(const tl::expected<SignedAnswer, LastfmError>& answer) {
    if (!answer) return tl::unexpected(answer.error());
    // The status is stored in code, where display() reads it for BadStatus.
    if (!is_success_status(answer->status))
        return tl::unexpected(LastfmError{LastfmError::Kind::BadStatus, {}, answer->status, {}, 0});
    return {};
}

tl::expected<MobileSession, LastfmError> LastfmClient::get_mobile_session(std::string_view username,
                                                                          std::string_view password,
                                                                          std::string_view api_key,
                                                                          std::string_view secret) const {
    auto text = call_signed({{"api_key", std::string(api_key)},
                             {"method", "auth.getMobileSession"},
                             {"password", std::string(password)},
                             {"username", std::string(username)}},
                            secret);
    if (!text) return tl::unexpected(std::move(text.error()));
    auto answer = MobileSessionResponse::from_json(text->text);
    // Code -1 marks a failure found here, not a number from Last.fm. An HTML error page ends up
    // here too, as a decode error without its status.
    if (!answer) return tl::unexpected(api_error(-1, "decode mobile session: " + answer.error()));
    if (!answer->session) return tl::unexpected(api_error(-1, "missing session in response"));
    return std::move(*answer->session);
}

tl::expected<void, LastfmError> LastfmClient::update_now_playing(const LastfmTrack& track,
                                                                 std::string_view session_key,
                                                                 std::string_view api_key,
                                                                 std::string_view secret) const {
    std::vector<std::pair<std::string, std::string>> params = {{"api_key", std::string(api_key)},
                                                               {"artist", track.artist},
                                                               {"method", "track.updateNowPlaying"},
                                                               {"sk", std::string(session_key)},
                                                               {"track", track.title}};
    // Absent values are left out, not sent empty. They must be added before call_signed, because
    // the signature covers the parameters it is handed. The track number is not sent with this
    // call.
    if (track.album) params.emplace_back("album", *track.album);
    if (track.duration_secs) params.emplace_back("duration", std::to_string(*track.duration_secs));
    return accepted(call_signed(std::move(params), secret));
}

// started_at_secs goes out unchanged as the timestamp; Last.fm expects the Unix time in seconds at
// which the track started, not the time of sending.
tl::expected<void, LastfmError> LastfmClient::scrobble(const LastfmTrack& track, std::int64_t started_at_secs,
                                                       std::string_view session_key, std::string_view api_key,
                                                       std::string_view secret) const {
    std::vector<std::pair<std::string, std::string>> params = {{"api_key", std::string(api_key)},
                                                               {"artist", track.artist},
                                                               {"method", "track.scrobble"},
                                                               {"sk", std::string(session_key)},
                                                               {"timestamp", std::to_string(started_at_secs)},
                                                               {"track", track.title}};
    if (track.album) params.emplace_back("album", *track.album);
    if (track.track_number) params.emplace_back("trackNumber", std::to_string(*track.track_number));
    if (track.duration_secs) params.emplace_back("duration", std::to_string(*track.duration_secs));
    // A failed call is not repeated here, so keeping the play for another attempt is up to the
    // caller.
    return accepted(call_signed(std::move(params), secret));
}

}  // namespace larkspin::metadata
