// What the interface reads about exclusive output. The flag alone answers whether
// the open output runs exclusive (not whether it is wanted); the state adds the
// wish and why the device last turned it down.
#include <memory>

#include "app/commands/player/player_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/player/exclusive_output_state.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::commands {
namespace {

bool player_get_exclusive_output(std::shared_ptr<audio::AudioEngine> engine) {
    return engine->exclusive_engaged.load();
}

player::ExclusiveOutputState player_get_exclusive_output_state(std::shared_ptr<audio::AudioEngine> engine) {
    return player::read_exclusive_output_state(*engine);
}

}  // namespace

void register_exclusive_output_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(sync_command("player_get_exclusive_output", player_get_exclusive_output,
                           inject<audio::AudioEngine>("engine")));
    table.add(sync_command("player_get_exclusive_output_state", player_get_exclusive_output_state,
                           inject<audio::AudioEngine>("engine")));
}

}  // namespace larkspin::commands
