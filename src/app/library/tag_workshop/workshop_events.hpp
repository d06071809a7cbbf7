#pragma once
// The events the tag workshop's apply and undo send besides "track:updated".
#include <string_view>

#include "app/enrichment/engine_events.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::tag_workshop {

inline constexpr std::string_view kTagWorkshopChangedEvent = "tag-workshop:changed";
using enrichment::engine::kEnrichmentChangedEvent;

// At the end of a run that answers an outcome: "tag-workshop:changed",
// "library:rescanned" and "player:queue-changed", in this order, each with a
// null payload. Nothing without `app`.
void emit_workshop_end_events(const framework::AppHandle* app);

}  // namespace larkspin::tag_workshop
