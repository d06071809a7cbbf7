#pragma once
// The progress of the library-wide lyrics prefetch, the payload of
// "lyrics:prefetch-progress".
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::lyrics {

struct LyricsPrefetchProgress {
    std::uint32_t processed = 0;
    std::uint32_t total = 0;
    std::uint32_t hits = 0;    // lookups that found lyrics
    std::uint32_t misses = 0;  // lookups that found none
    std::uint32_t failed = 0;  // lookups that failed
    std::optional<std::string> current_title;

    bool operator==(const LyricsPrefetchProgress&) const = default;
};

constexpr auto describe(wire::Tag<LyricsPrefetchProgress>) {
    using P = LyricsPrefetchProgress;
    return wire::record<P>("LyricsPrefetchProgress", wire::field("processed", &P::processed),
                           wire::field("total", &P::total), wire::field("hits", &P::hits),
                           wire::field("misses", &P::misses), wire::field("failed", &P::failed),
                           wire::field("current_title", &P::current_title));
}

}  // namespace larkspin::lyrics
