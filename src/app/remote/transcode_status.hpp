#pragma once
// The server's transcoding capacity, as it reports it and as the interface is
// shown it (keys in this order).
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/remote/remote_error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::remote {
class RemoteClient;

struct TranscodeStatus {
    bool available = false;
    std::uint64_t active = 0;
    std::uint64_t global_limit = 0;
    std::uint64_t per_user_limit = 0;  // carried for the interface; the headroom test ignores it

    bool operator==(const TranscodeStatus&) const = default;
    // The whole answer text as one TranscodeStatus; white space only may follow.
    static tl::expected<TranscodeStatus, std::string> from_json(std::string_view text);
};

constexpr auto describe(wire::Tag<TranscodeStatus>) {
    using R = TranscodeStatus;
    return wire::record<R>("TranscodeStatus", wire::field("available", &R::available),
                           wire::field("active", &R::active), wire::field("global_limit", &R::global_limit),
                           wire::field("per_user_limit", &R::per_user_limit));
}

// GET "/api/v2/transcode/status". Blocking.
tl::expected<TranscodeStatus, RemoteRequestError> fetch_transcode_status(const RemoteClient& client);

}  // namespace larkspin::remote
