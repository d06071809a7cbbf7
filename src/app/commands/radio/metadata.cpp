// The get_current_radio_metadata command.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/audio/radio_metadata.hpp"
#include "app/commands/radio/radio_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/radio/play_url.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::commands {

namespace {

// Null while nothing was published, after a clear, and before the slot exists.
std::optional<audio::RadioMetadata> get_current_radio_metadata(std::shared_ptr<framework::AppHandle> app) {
    if (!app || !app->state) return std::nullopt;
    const auto slot = app->state->try_get<radio_metadata::RadioSlot>();
    return slot ? slot->current() : std::nullopt;
}

}  // namespace

void register_radio_metadata_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_command("get_current_radio_metadata", get_current_radio_metadata, app_param));
}

}  // namespace larkspin::commands
