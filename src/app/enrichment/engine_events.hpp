#pragma once
// The events the enrichment engine and its commands send; every payload but the
// artist id of "artist:updated" is JSON null.
#include <string_view>

#include "app/watcher/rescanned_event.hpp"

namespace larkspin::enrichment::engine {

inline constexpr std::string_view kEnrichmentChangedEvent = "enrichment:changed";
inline constexpr std::string_view kArtistUpdatedEvent = "artist:updated";
using watcher::kLibraryRescannedEvent;

}  // namespace larkspin::enrichment::engine
