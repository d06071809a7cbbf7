#include "app/remote/probe.hpp"

#include <chrono>
#include <string>

#include "app/preferences/offline.hpp"
#include "app/remote/binding.hpp"
#include "app/remote/remote_detect.hpp"
#include "core/base/utf8_lossy.hpp"
#include "core/http/client.hpp"

namespace larkspin::remote::probe {

namespace {

constexpr std::string_view kProbeOffline = "offline mode is on; turn it off to reach a server";
// The query in its form-encoded order: version, client name, JSON answers.
constexpr std::string_view kPingPath = "/rest/ping?v=1.16.1&c=Larkspin&f=json";
constexpr std::string_view kOwnType = "larkspin";
constexpr std::uint64_t kPingAnswerCap = 1U << 20U;
constexpr std::chrono::seconds kProbeLimit{10};

ServerDetection detection_of(remote_detect::ServerClassification found) {
    using remote_detect::ServerKind;
    if (found.kind == ServerKind::CompanionServer)
        return {std::string(kOwnType), std::string(kOwnType), std::move(found.version), true};
    return {"subsonic", std::move(found.software), std::move(found.version), false};
}

}  // namespace

tl::expected<ServerDetection, AppError> probe_server(std::string_view address) {
    if (offline::is_offline()) return tl::unexpected(AppError::coded(ErrorCode::OfflineServer, std::string(kProbeOffline)));
    http::ClientOptions options;
    options.connect_timeout = kProbeLimit;
    options.wait_timeout = kProbeLimit;
    options.total_timeout = kProbeLimit;
    auto client = http::Client::create(std::move(options));
    if (!client) return tl::unexpected(AppError::other("http client init: " + client.error().display()));
    http::Request request;
    request.url = binding::base_address(address) + std::string(kPingPath);
    auto answer = client->send(request);
    if (!answer) return tl::unexpected(AppError::other("could not reach the server: " + answer.error().display()));
    // The status says nothing: Subsonic servers answer a ping without
    // credentials with an error body that still names the server.
    auto body = answer->read_all(kPingAnswerCap);
    // A ping answer is a few hundred bytes; a body past the cap is some other
    // page, refused as one without holding all of it in memory.
    if (!body && body.error().kind == http::Error::Kind::TooLarge)
        return tl::unexpected(remote_detect::classify_answer({}).error());
    if (!body) return tl::unexpected(AppError::other("could not read the server's reply: " + body.error().display()));
    auto found = remote_detect::classify_answer(base::utf8_lossy(*body));
    if (!found) return tl::unexpected(found.error());
    return detection_of(std::move(*found));
}

}  // namespace larkspin::remote::probe
