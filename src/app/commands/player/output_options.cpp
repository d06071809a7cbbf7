// The two output options the engine reads by itself: whether a new stream
// switches the output to its own sample rate, and whether playback parks when a
// rebuild lands on another device because its own went away. Each is stored in
// the profile the interface expects, so that the next start keeps it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "app/commands/player/player_commands.hpp"
#include "app/commands/profile_option.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::commands {
namespace {

// Read when the next stream starts; what plays now keeps its rate.
tl::expected<void, AppError> player_set_match_source_rate(std::shared_ptr<AppState> state,
                                                          std::shared_ptr<audio::AudioEngine> engine, bool enabled,
                                                          std::optional<std::int64_t> expected) {
    auto stored_to = store_profile_option(*state, ProfileOption::MatchSourceRate, enabled ? "true" : "false", expected);
    if (!stored_to) return tl::unexpected(std::move(stored_to.error()));
    apply_while_active(*state, *stored_to, [&] { engine->state().match_source_rate.store(enabled); });
    return {};
}

// Read by the next rebuild that lands on another device than its target.
tl::expected<void, AppError> player_set_pause_on_device_loss(std::shared_ptr<AppState> state,
                                                             std::shared_ptr<audio::AudioEngine> engine, bool enabled,
                                                             std::optional<std::int64_t> expected) {
    auto stored_to = store_profile_option(*state, ProfileOption::PauseOnDeviceLoss, enabled ? "1" : "0", expected);
    if (!stored_to) return tl::unexpected(std::move(stored_to.error()));
    apply_while_active(*state, *stored_to, [&] { engine->pause_on_device_loss.store(enabled); });
    return {};
}

}  // namespace

void register_output_option_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("player_set_match_source_rate", player_set_match_source_rate,
                                     inject<AppState>("state"), inject<audio::AudioEngine>("engine"),
                                     arg<bool>("enabled"), arg<std::optional<std::int64_t>>("expectedProfileId")));
    table.add(async_blocking_command("player_set_pause_on_device_loss", player_set_pause_on_device_loss,
                                     inject<AppState>("state"), inject<audio::AudioEngine>("engine"),
                                     arg<bool>("enabled"), arg<std::optional<std::int64_t>>("expectedProfileId")));
}

}  // namespace larkspin::commands
