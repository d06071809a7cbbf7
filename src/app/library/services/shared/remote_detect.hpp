#pragma once
// Telling what kind of music server answered a ping request.
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::library::remote_detect {

// What a Subsonic-style server sends inside "subsonic-response" of its ping answer.
struct PingResponse {
    std::optional<std::string> type;            // the server software's name
    std::optional<std::string> server_version;  // "serverVersion"
};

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

// The body must be one JSON object holding "subsonic-response"; anything else
// fails with a plain message that names no parse detail.
tl::expected<ServerClassification, AppError> classify_answer(std::string_view body);

}  // namespace larkspin::library::remote_detect
