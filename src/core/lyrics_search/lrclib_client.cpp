#include "core/lyrics_search/lrclib_client.hpp"

#include <cstdlib>

#include "core/logging/log.hpp"
#include "core/lyrics_search/body.hpp"
#include "core/metadata/query.hpp"

namespace larkspin::lyrics_search {
namespace {

using metadata::CappedBodyError;
using metadata::QueryPair;
using metadata::status_error_text;

HttpFailureKind failure_kind_of_send(http::Error::Kind kind) {
    switch (kind) {
        case http::Error::Kind::Build: return HttpFailureKind::ClientSetup;
        case http::Error::Kind::Connect:
        case http::Error::Kind::Certificate:
        case http::Error::Kind::PrivateAddress: return HttpFailureKind::Connect;
        case http::Error::Kind::Timeout: return HttpFailureKind::Timeout;
        case http::Error::Kind::TooManyRedirects:
        case http::Error::Kind::RedirectRefused: return HttpFailureKind::Redirect;
        case http::Error::Kind::TooLarge: return HttpFailureKind::Body;
        case http::Error::Kind::InvalidUrl:
        case http::Error::Kind::Transfer:
        case http::Error::Kind::Cancelled: return HttpFailureKind::SendRequest;
    }
    return HttpFailureKind::SendRequest;
}

LrclibError lrclib_error(HttpFailureKind kind, std::string text) { return LrclibError{kind, std::move(text), false}; }

http::Client lrclib_http_client(const LrclibConfig& config) {
    http::ClientOptions options;
    options.user_agent = lrclib_user_agent();
    options.connect_timeout = config.connect_timeout;
    options.wait_timeout = config.timeout;
    options.total_timeout = config.timeout;
    auto client = http::Client::create(std::move(options));
    if (!client) {
        log::error("larkspin::lyrics_search", "cannot build the HTTP client of LRCLIB",
                   {{"err", client.error().display()}});
        std::abort();
    }
    return std::move(*client);
}

}  // namespace

std::string lrclib_user_agent() { return "Larkspin/0.1 (" + std::string(metadata::kProductHomepage) + ")"; }

LrclibClient::LrclibClient(LrclibConfig config) : config_(std::move(config)), http_(lrclib_http_client(config_)) {}

tl::expected<std::optional<LrclibResponse>, LrclibError> LrclibClient::get(std::string_view artist,
                                                                           std::string_view track,
                                                                           std::optional<std::string_view> album,
                                                                           std::uint64_t duration_secs) const {
    if (metadata::offline_now(config_.is_offline))
        return tl::unexpected(LrclibError{HttpFailureKind::SendRequest, std::string(metadata::kOfflineText), true});
    std::vector<QueryPair> query = {
        {"artist_name", std::string(artist)}, {"track_name", std::string(track)}, {"duration", std::to_string(duration_secs)}};
    if (album && !album->empty()) query.push_back({"album_name", std::string(*album)});
    http::Request request;
    request.url = metadata::with_query(config_.get_endpoint, query);
    auto response = http_.send(request);
    if (!response)
        return tl::unexpected(lrclib_error(failure_kind_of_send(response.error().kind), error::network_error_text(response.error())));
    const int status = response->status();
    if (status == 404) return std::optional<LrclibResponse>{};
    if (status >= 400 && status <= 599) return tl::unexpected(lrclib_error(HttpFailureKind::ErrorStatus, status_error_text(status)));
    auto body = metadata::read_capped_body(*response, kBodyCap);
    if (!body) {
        if (body.error().kind == CappedBodyError::Kind::TooLarge)
            return tl::unexpected(lrclib_error(HttpFailureKind::Body,
                                               "the answer exceeds " + std::to_string(body.error().limit) + " bytes"));
        const auto kind = body.error().transport == http::Error::Kind::Timeout ? HttpFailureKind::Timeout : HttpFailureKind::Body;
        return tl::unexpected(lrclib_error(kind, body.error().text));
    }
    auto answer = LrclibResponse::from_json(*body);
    if (!answer) return tl::unexpected(lrclib_error(HttpFailureKind::Decode, "error decoding response body: " + answer.error()));
    return std::optional<LrclibResponse>(std::move(*answer));
}

std::optional<LrclibOutcome> lrclib_outcome(const tl::expected<std::optional<LrclibResponse>, LrclibError>& result) {
    if (result) return LrclibOutcome(*result ? LrclibAnswer::Found : LrclibAnswer::NoLyrics);
    if (result.error().offline) return std::nullopt;
    return LrclibOutcome(HttpFailure{result.error().kind});
}

}  // namespace larkspin::lyrics_search
