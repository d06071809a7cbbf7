#pragma once
// The player actions' own state and the services of other parts they call,
// registered once at start-up beside the engine.
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::startup {

// The queues that run beside the library queue join the services as they arrive;
// until then none of them is ever active.
void install_player_actions(const framework::AppHandle& app);

}  // namespace larkspin::startup
