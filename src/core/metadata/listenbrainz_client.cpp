/*
 * Turns a listen into ListenBrainz's JSON document, posts it, and maps whatever comes back to a
 * result or a ListenbrainzError. The document is built from the inside out: additional_info() goes
 * into track_metadata(), which listen_payload() wraps in a one-entry payload array. Both network
 * calls look at the offline check before they build a request, then treat a missing response as a
 * Network failure and a bad status through error_from_status(). The client keeps no state between
 * calls beyond its settings and HTTP client.
 */
#include "core/metadata/listenbrainz_client.hpp"

#include "core/base/utf8_lossy.hpp"
#include "core/text/unicode_space.hpp"
#include "core/wire/value.hpp"

namespace larkspin::metadata {
namespace {

using wire::Value;

constexpr std::string_view kClientName = "Larkspin";
constexpr std::string_view kClientVersion = "2.4.0";

// Members are added in sorted order of their names: the service documents its
// examples that way and the golden bodies of the tests rely on it.
Value object_of(std::vector<std::pair<std::string, Value>> members) {
    Value::Object object;
    for (auto& [name, value] : members) object.insert_or_assign(std::move(name), std::move(value));
    return Value(std::move(object));
}

// Optional facts are left out rather than sent as null or zero. A new member has to be inserted at
// its alphabetical place among the emplace_back calls, not at the end.
Value additional_info(const ListenSubmission& listen) {
    std::vector<std::pair<std::string, Value>> members;
    // A single artist adds nothing to artist_name, which track_metadata() sends anyway; the list
    // appears only from two names on.
    if (listen.artist_names.size() >= 2) {
        Value::Array names;
        for (const auto& name : listen.artist_names) names.emplace_back(name);
        members.emplace_back("artist_names", Value(std::move(names)));
    }
    // An absent, zero or negative duration leaves the member out; the same test guards tracknumber
    // below.
    if (listen.duration_ms && *listen.duration_ms > 0) members.emplace_back("duration_ms", Value(*listen.duration_ms));
    members.emplace_back("media_player", Value(kClientName));
    members.emplace_back("submission_client", Value(kClientName));
    members.emplace_back("submission_client_version", Value(kClientVersion));
    if (listen.tracknumber && *listen.tracknumber > 0) members.emplace_back("tracknumber", Value(*listen.tracknumber));
    return object_of(std::move(members));
}

// The trim serves only as the test for blankness: " Blue " is sent with its blanks, while "   "
// drops release_name altogether. artist_name and track_name are sent as given, even when empty.
Value track_metadata(const ListenSubmission& listen) {
    std::vector<std::pair<std::string, Value>> members;
    members.emplace_back("additional_info", additional_info(listen));
    members.emplace_back("artist_name", Value(listen.artist_name));
    // The title goes as it is, untrimmed, when it holds more than blanks.
    if (listen.release_name && !text::trim_white_space(*listen.release_name).empty())
        members.emplace_back("release_name", Value(*listen.release_name));
    members.emplace_back("track_name", Value(listen.track_name));
    return object_of(std::move(members));
}

ListenbrainzError listenbrainz_network_error(std::string text) {
    return ListenbrainzError{ListenbrainzError::Kind::Network, std::move(text), 0, {}, 0};
}

}  // namespace

// Each kind reads only the fields that belong to it: text for Network and Decode, limit for
// TooLarge, status and message for Refused and Unavailable. A Refused error with status 400 and
// message "bad" reads "ListenBrainz refused the listen (400): bad".
std::string ListenbrainzError::display() const {
    switch (kind) {
        case Kind::Network: return "network: " + text;
        case Kind::TooLarge: return "ListenBrainz's answer exceeds " + std::to_string(limit) + " bytes";
        case Kind::Decode: return "ListenBrainz's answer is not the expected JSON: " + text;
        case Kind::TokenRejected: return "ListenBrainz rejected the token";
        case Kind::Refused: return "ListenBrainz refused the listen (" + std::to_string(status) + "): " + message;
        case Kind::Unavailable: return "ListenBrainz unavailable (" + std::to_string(status) + "): " + message;
        case Kind::Offline: return std::string(kOfflineText);
    }
    // Reached only if kind holds a value outside the enumerators; the switch has no default, so
    // compilers can warn when a new kind is not handled.
    return {};
}

namespace listenbrainz {

// A playing-now listen comes out as
// {"listen_type":"playing_now","payload":[{"track_metadata":{...}}]}. A Single listen also carries
// listened_at ahead of track_metadata, provided the caller set it. The payload is an array even
// though it holds just one listen here.
std::string listen_payload(ListenType type, const ListenSubmission& listen) {
    std::vector<std::pair<std::string, Value>> entry;
    // A listen playing now has no start time yet as far as the service is concerned.
    if (type == ListenType::Single && listen.listened_at) entry.emplace_back("listened_at", Value(*listen.listened_at));
    entry.emplace_back("track_metadata", track_metadata(listen));
    Value::Array payload;
    payload.push_back(object_of(std::move(entry)));
    return object_of({{"listen_type", Value(type == ListenType::Single ? "single" : "playing_now")},
                      {"payload", Value(std::move(payload))}})
        .dump();
}

// The order of the tests matters, because 401 and 429 also lie in the 400 to 499 range and would
// otherwise come out as Refused. Status 400 gives Refused, while 429, 503 and any other status
// outside the 4xx range give Unavailable.
ListenbrainzError error_from_status(std::uint16_t status, std::string_view body) {
    std::string message(body);
    // A body that is not the expected JSON, or has no "error" text, keeps the whole body as the
    // message: {"error":"bad"} gives "bad", a plain "Bad gateway" stays as it is.
    if (auto parsed = ErrorBody::from_json(body); parsed && parsed->error) message = *parsed->error;
    if (status == 401) return ListenbrainzError{ListenbrainzError::Kind::TokenRejected, {}, status, {}, 0};
    if (status == 429) return ListenbrainzError{ListenbrainzError::Kind::Unavailable, {}, status, std::move(message), 0};
    if (status >= 400 && status <= 499)
        return ListenbrainzError{ListenbrainzError::Kind::Refused, {}, status, std::move(message), 0};
    return ListenbrainzError{ListenbrainzError::Kind::Unavailable, {}, status, std::move(message), 0};
}

// A read failure is dropped on purpose of the result type: the caller already has the status,
// which alone decides the kind of error, and only the message ends up empty.
std::string read_error_text(http::Response& response) {
    auto body = read_capped_body(response, kJsonAnswerCap);
    return body ? base::utf8_lossy(*body) : std::string();
}

}  // namespace listenbrainz

ListenbrainzClient::ListenbrainzClient(ListenbrainzConfig config)
    : config_(std::move(config)), http_(build_http_client(kListenbrainzUserAgent, config_.timeout)) {
    while (config_.base.ends_with('/')) config_.base.pop_back();
}

tl::expected<void, ListenbrainzError> ListenbrainzClient::submit_listens(std::string_view token, ListenType type,
                                                                         const ListenSubmission& listen) const {
    if (offline_now(config_.is_offline))
        return tl::unexpected(ListenbrainzError{ListenbrainzError::Kind::Offline, {}, 0, {}, 0});
    http::Request request;
    request.method = "POST";
    request.url = config_.base + "/submit-listens";
    request.headers = {{"Authorization", "Token " + std::string(token)}, {"Content-Type", "application/json"}};
    request.body = listenbrainz::listen_payload(type, listen);
    auto response = http_.send(request);
    // No response at all means the exchange itself failed, so there is no status to judge.
    if (!response) return tl::unexpected(listenbrainz_network_error(error::network_error_text(response.error())));
    // Any success status is enough; the answer's body is not read.
    if (is_success_status(response->status())) return {};
    const auto status = static_cast<std::uint16_t>(response->status());
    return tl::unexpected(listenbrainz::error_from_status(status, listenbrainz::read_error_text(*response)));
}

// Keeps a refused token apart from a failed check. A token the service turns down is a successful
// call with an empty optional, whereas an error says nothing about whether the token is good.
tl::expected<std::optional<std::string>, ListenbrainzError> ListenbrainzClient::validate_token(
    std::string_view token) const {
    if (offline_now(config_.is_offline))
        return tl::unexpected(ListenbrainzError{ListenbrainzError::Kind::Offline, {}, 0, {}, 0});
    http::Request request;
    request.url = config_.base + "/validate-token";
    request.headers = {{"Authorization", "Token " + std::string(token)}};
    auto response = http_.send(request);
    if (!response) return tl::unexpected(listenbrainz_network_error(error::network_error_text(response.error())));
    const int status = response->status();
    // Must come before the general status test, which would turn 401 into a TokenRejected error as
    // submit_listens() does.
    if (status == 401) return std::optional<std::string>{};
    if (!is_success_status(status))
        return tl::unexpected(
            listenbrainz::error_from_status(static_cast<std::uint16_t>(status), listenbrainz::read_error_text(*response)));
    auto body = read_capped_body(*response, kJsonAnswerCap);
    if (!body) {
        // Going over the cap is reported with the limit that was hit; other failures while reading
        // the body count as Network.
        if (body.error().kind == CappedBodyError::Kind::TooLarge)
            return tl::unexpected(ListenbrainzError{ListenbrainzError::Kind::TooLarge, {}, 0, {}, body.error().limit});
        return tl::unexpected(listenbrainz_network_error(body.error().text));
    }
    auto answer = ValidateTokenResponse::from_json(*body);
    if (!answer) return tl::unexpected(ListenbrainzError{ListenbrainzError::Kind::Decode, answer.error(), 0, {}, 0});
    // The service can also turn a token down inside a success answer, so the status alone does not
    // settle it.
    if (!answer->valid) return std::optional<std::string>{};
    return std::move(answer->user_name);
}

}  // namespace larkspin::metadata
