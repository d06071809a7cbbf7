#pragma once
// The event that tells the interface a watched folder was rescanned.
#include <cstdint>
#include <string_view>

#include "core/wire/describe.hpp"

namespace larkspin::watcher {

inline constexpr std::string_view kLibraryRescannedEvent = "library:rescanned";

struct FolderRescanPayload {
    std::int64_t library_id = 0;
    std::int64_t folder_id = 0;
    bool changed = false;  // the scan added, updated, removed or moved a track
};

constexpr auto describe(wire::Tag<FolderRescanPayload>) {
    return wire::record<FolderRescanPayload>("FolderRescanPayload", wire::field("library_id", &FolderRescanPayload::library_id),
                                          wire::field("folder_id", &FolderRescanPayload::folder_id),
                                          wire::field("changed", &FolderRescanPayload::changed));
}

}  // namespace larkspin::watcher
