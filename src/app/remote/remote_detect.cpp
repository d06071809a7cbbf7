#include "app/remote/remote_detect.hpp"

#include "core/base/strings.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::remote::remote_detect {

namespace {

constexpr std::string_view kNotAMusicServer = "this URL did not answer like a music server";
constexpr std::string_view kOwnServerType = "larkspin";

}  // namespace

tl::expected<ServerClassification, AppError> classify_answer(std::string_view body) {
    auto answer = PingEnvelope::from_json(body);
    if (!answer || !answer->response) return tl::unexpected(AppError::other(std::string(kNotAMusicServer)));
    PingResponse& ping = *answer->response;
    if (!ping.type) return ServerClassification{ServerKind::UnnamedSubsonic, std::nullopt, std::move(ping.server_version)};
    if (base::equals_lower_ascii(*ping.type, kOwnServerType))
        return ServerClassification{ServerKind::CompanionServer, std::nullopt, std::move(ping.server_version)};
    return ServerClassification{ServerKind::NamedSubsonic, std::move(ping.type), std::move(ping.server_version)};
}

}  // namespace larkspin::remote::remote_detect
