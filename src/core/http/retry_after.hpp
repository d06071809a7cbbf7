#pragma once
// The one reader of a slow-down answer's Retry-After header. Only the number of
// seconds form counts: an HTTP date is ignored, and the caller falls back to its
// own back-off. Every reader caps the wait, so a hostile or broken server cannot
// park a worker for hours.
#include <chrono>
#include <optional>
#include <string_view>

#include "core/http/client.hpp"

namespace larkspin::http {

// The cap of the metadata clients (MusicBrainz, Cover Art Archive).
inline constexpr std::chrono::seconds kMetadataRetryAfterCap{60};
// The cap of the release radar's own MusicBrainz queries: a scan asks up to a
// hundred artists one after another, and a wait of minutes named by the server
// would hold the whole scan, and through the shared throttle every other
// MusicBrainz caller, for that long.
inline constexpr std::chrono::seconds kReleaseRadarRetryAfterCap{30};

// The header value as whole seconds, at most `cap`: visible ASCII and tabs only,
// trimmed, an optional "+" then decimal digits that fit in 64 bits. None for
// anything else (empty, a sign "-", a date, an overflow). Never fails.
std::optional<std::chrono::seconds> retry_after_secs(std::string_view value, std::chrono::seconds cap) noexcept;

// The same for the response's first Retry-After header; none without one.
std::optional<std::chrono::seconds> retry_after_secs(const Response& response, std::chrono::seconds cap);

}  // namespace larkspin::http
