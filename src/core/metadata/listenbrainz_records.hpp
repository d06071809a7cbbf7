#pragma once
// What ListenBrainz answers: the token check, and the body of a failed answer,
// whose "error" text becomes the failure's message.
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::metadata {

struct ValidateTokenResponse {
    bool valid = false;
    std::optional<std::string> user_name;
    static tl::expected<ValidateTokenResponse, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<ValidateTokenResponse>) {
    using R = ValidateTokenResponse;
    return wire::record<R>("ValidateTokenResponse", wire::field("valid", &R::valid).default_init(),
                           wire::field("user_name", &R::user_name));
}

struct ErrorBody {
    std::optional<std::string> error;
    static tl::expected<ErrorBody, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<ErrorBody>) {
    return wire::record<ErrorBody>("ErrorBody", wire::field("error", &ErrorBody::error));
}

}  // namespace larkspin::metadata
