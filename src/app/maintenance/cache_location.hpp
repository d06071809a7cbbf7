#pragma once
// Where the caches live: the report the storage view shows (the root in use, the
// data root, the configured root, a fallback at start and a move waiting for a
// restart). Blocking.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::maintenance {

struct CacheLocation {
    std::string active_root;
    std::string default_root;
    std::optional<std::string> configured_root;
    bool fell_back = false;
    std::optional<std::string> fallback_reason;
    bool restart_required = false;
    std::uint64_t size_bytes = 0;

    bool operator==(const CacheLocation&) const = default;
};

constexpr auto describe(wire::Tag<CacheLocation>) {
    return wire::record<CacheLocation>(
        "CacheLocation", wire::field("active_root", &CacheLocation::active_root),
        wire::field("default_root", &CacheLocation::default_root),
        wire::field("configured_root", &CacheLocation::configured_root),
        wire::field("fell_back", &CacheLocation::fell_back),
        wire::field("fallback_reason", &CacheLocation::fallback_reason),
        wire::field("restart_required", &CacheLocation::restart_required),
        wire::field("size_bytes", &CacheLocation::size_bytes));
}

// A path as report text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Computed afresh on every call; fails only when the profile list cannot be read.
tl::expected<CacheLocation, AppError> cache_location(const AppState& state);

}  // namespace larkspin::maintenance
