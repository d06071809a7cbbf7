#pragma once
// The event that tells the interface a watched folder was rescanned.
#include <cstdint>
#include <string_view>

#include "core/wire/describe.hpp"

namespace larkspin::watcher {

inline constexpr std::string_view kLibraryRescannedEvent = "library:rescanned";

struct LibraryRescanned {
    std::int64_t library_id = 0;
    std::int64_t folder_id = 0;
    bool changed = false;  // the scan added, updated, removed or moved a track
};

constexpr auto describe(wire::Tag<LibraryRescanned>) {
    return wire::record<LibraryRescanned>("LibraryRescanned", wire::field("library_id", &LibraryRescanned::library_id),
                                          wire::field("folder_id", &LibraryRescanned::folder_id),
                                          wire::field("changed", &LibraryRescanned::changed));
}

}  // namespace larkspin::watcher
