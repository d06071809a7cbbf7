#pragma once
// The failure of one companion-server request, with the kind its callers branch
// on: a refused sign-in, a passing failure worth trying again later, or a refusal.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::remote {

inline constexpr std::string_view kUnusableIdentifier =
    "the server sent an identifier that cannot be used in a request path";
inline constexpr std::string_view kOfflineMessage = "offline mode is on";

// Numbered as the server-side failure codes read them.
enum class RemoteErrorKind : std::uint8_t {
    Permanent = 0,     // any other error status, or a request refused before it was sent
    Retryable = 1,     // no answer, offline mode, a refresh that could not be made; 408, 429, 5xx
    Unauthorized = 2,  // the server answered 401
};

struct RemoteRequestError {
    std::string message;
    std::optional<std::string> code;     // the server's error code, from its error body
    std::optional<std::uint16_t> status;  // present when the server answered
    RemoteErrorKind kind = RemoteErrorKind::Permanent;

    // "404 not_found: gone", "502: no error body", or the message alone.
    std::string text() const;

    static RemoteRequestError refused(std::string message) {
        return {std::move(message), std::nullopt, std::nullopt, RemoteErrorKind::Permanent};
    }
    static RemoteRequestError passing(std::string message) {
        return {std::move(message), std::nullopt, std::nullopt, RemoteErrorKind::Retryable};
    }
};

// The kind a status outside 200-299 gives.
RemoteErrorKind kind_of_status(int status) noexcept;

}  // namespace larkspin::remote
