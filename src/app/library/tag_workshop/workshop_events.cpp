/*
 * Tells listeners that a batch run is over by sending three events in a fixed order, the
 * workshop's own first, or nothing without an app handle.
 */
#include "app/library/tag_workshop/workshop_events.hpp"

#include "app/player/announce.hpp"
#include "app/watcher/rescanned_event.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::tag_workshop {

void emit_workshop_end_events(const framework::AppHandle* app) {
    if (!app) return;
    app->emit(kTagWorkshopChangedEvent, "null");
    app->emit(watcher::kLibraryRescannedEvent, "null");
    app->emit(player::kQueueChangedEvent, "null");
}

}  // namespace larkspin::tag_workshop
