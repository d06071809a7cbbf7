#pragma once
// Telling what kind of music server answered a Subsonic ping: the answer's
// records and their classification.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::remote::remote_detect {

// What a Subsonic-style server sends inside "subsonic-response" of its ping answer;
// its other members (status, protocol version, error) are skipped.
struct PingResponse {
    std::optional<std::string> type;            // the server software's name
    std::optional<std::string> server_version;  // "serverVersion"
    bool operator==(const PingResponse&) const = default;
};
constexpr auto describe(wire::Tag<PingResponse>) {
    return wire::record<PingResponse>("PingResponse", wire::field("type", &PingResponse::type),
                                      wire::field("serverVersion", &PingResponse::server_version));
}

// The whole ping answer; without "subsonic-response" (or with null) the address is
// no music server.
struct PingEnvelope {
    std::optional<PingResponse> response;
    bool operator==(const PingEnvelope&) const = default;
    // The whole answer text as one PingEnvelope; white space only may follow.
    static tl::expected<PingEnvelope, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<PingEnvelope>) {
    return wire::record<PingEnvelope>("PingEnvelope", wire::field("subsonic-response", &PingEnvelope::response));
}

enum class ServerKind : std::uint8_t {
    CompanionServer,  // the program's own companion server
    NamedSubsonic,    // Subsonic-compatible, names its software
    UnnamedSubsonic,  // Subsonic-compatible, names none
};

struct ServerClassification {
    ServerKind kind = ServerKind::UnnamedSubsonic;
    std::optional<std::string> software;  // for NamedSubsonic only
    std::optional<std::string> version;
    bool operator==(const ServerClassification&) const = default;
};

// The body must be a `PingEnvelope` holding a response; anything else fails with
// a plain message that names no parse detail.
tl::expected<ServerClassification, AppError> classify_answer(std::string_view body);

}  // namespace larkspin::remote::remote_detect
