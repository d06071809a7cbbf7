#pragma once
// One entry of an episode's cached chapter list. Written compactly through the
// record writer: {"start_ms":…,"title":"…"}, the list itself by the chapter cache.
#include <cstdint>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::podcast {

struct Chapter {
    std::uint64_t start_ms = 0;  // from the beginning of the episode
    std::string title;           // may be empty

    bool operator==(const Chapter&) const = default;
};

constexpr auto describe(wire::Tag<Chapter>) {
    using T = Chapter;
    return wire::record<T>("Chapter", wire::field("start_ms", &T::start_ms), wire::field("title", &T::title));
}

}  // namespace larkspin::podcast
