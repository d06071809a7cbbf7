#pragma once
// The short codes of companion-server failures, and the "podcast: <code>" errors
// the podcast commands answer with.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/base/error.hpp"
#include "app/remote/remote_error.hpp"

namespace larkspin::podcast::server {

// A feed failure code the server may name when it refuses a feed.
bool accepted_feed_code(std::string_view text) noexcept;

// "server_signed_out", "server_conflict", "address_refused", "server_refused",
// "server_unreachable", or the feed failure code of a "feed_rejected" refusal.
std::string failure_code(const remote::RemoteRequestError& error);

// "podcast: " + code.
AppError coded_error(std::string_view code);

// A 404 as "podcast: episode_gone", anything else "podcast: " + failure_code.
AppError map_server_error(const remote::RemoteRequestError& error);

// Why the companion server cannot serve the podcast features now.
enum class ServerErrorReason : std::uint8_t { ProfileChanged = 0, SignedOut = 1, Unreachable = 2 };
AppError server_error(ServerErrorReason reason);

}  // namespace larkspin::podcast::server
