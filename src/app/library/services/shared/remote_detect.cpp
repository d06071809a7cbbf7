/*
 * Decodes a ping answer from JSON and sorts the server by the software name it gives. The describe
 * overloads map JSON member names to struct fields, and classify_answer reads the decoded result.
 */
#include "app/library/services/shared/remote_detect.hpp"

#include "core/base/strings.hpp"

#include "core/wire/codec.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::library::remote_detect {

constexpr auto describe(wire::Tag<PingResponse>) {
    return wire::record<PingResponse>("PingResponse", wire::field("type", &PingResponse::type),
                                      wire::field("serverVersion", &PingResponse::server_version));
}

namespace {

constexpr std::string_view kNotAMusicServer = "this URL did not answer like a music server";
constexpr std::string_view kOwnServerType = "larkspin";

struct PingAnswer {
    PingResponse response;
};

// Other members of the answer are ignored.
constexpr auto describe(wire::Tag<PingAnswer>) {
    return wire::record<PingAnswer>("PingAnswer", wire::field("subsonic-response", &PingAnswer::response));
}

bool remote_detect_is_own_type(std::string_view type) { return base::equals_lower_ascii(type, kOwnServerType); }

}  // namespace

tl::expected<ServerClassification, AppError> classify_answer(std::string_view body) {
    auto answer = wire::from_json<PingAnswer>(body);
    if (!answer) return tl::unexpected(AppError::other(std::string(kNotAMusicServer)));
    PingResponse& ping = answer->response;
    // Only a missing type counts as unnamed; an empty text that is present goes on to
    // NamedSubsonic.
    if (!ping.type) return ServerClassification{ServerKind::UnnamedSubsonic, std::nullopt, std::move(ping.server_version)};
    if (remote_detect_is_own_type(*ping.type)) {
        // The kind already says which software it is, so the name is left out.
        return ServerClassification{ServerKind::CompanionServer, std::nullopt, std::move(ping.server_version)};
    }
    // A type of "abc" with version "1.2" gives NamedSubsonic, "abc", "1.2".
    return ServerClassification{ServerKind::NamedSubsonic, std::move(ping.type), std::move(ping.server_version)};
}

}  // namespace larkspin::library::remote_detect
