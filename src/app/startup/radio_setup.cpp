#include "app/startup/radio_setup.hpp"

#include <memory>

#include "app/external_playback/synthetic_ids.hpp"
#include "app/player_actions/radio_metadata.hpp"
#include "app/queue/detached_queues.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::startup {
namespace {

template <class T>
void manage_once(framework::ManagedState& state) {
    if (!state.try_get<T>()) state.manage(std::make_shared<T>());
}

}  // namespace

void install_radio(const framework::AppHandle& app) {
    if (!app.state) return;
    manage_once<external_playback::SyntheticTrackIds>(*app.state);
    manage_once<queue::DetachedQueues>(*app.state);
    manage_once<radio_metadata::RadioSlot>(*app.state);
}

}  // namespace larkspin::startup
