#include "app/startup/radio_setup.hpp"

#include <memory>

#include "app/external_playback/synthetic_ids.hpp"
#include "app/audio/radio_metadata.hpp"
#include "app/queue/detached_queues.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::startup {

void install_radio(const framework::AppHandle& app) {
    if (!app.state) return;
    // The managed state keeps an instance registered before this one.
    app.state->manage(std::make_shared<external_playback::SyntheticTrackIds>());
    app.state->manage(std::make_shared<queue::DetachedQueues>());
    app.state->manage(std::make_shared<radio_metadata::RadioSlot>());
}

}  // namespace larkspin::startup
