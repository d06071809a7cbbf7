// The record_skin command.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/skin/skin_commands.hpp"
#include "app/dispatch/command_builder.hpp"

namespace larkspin::commands {

namespace {

// The skins the interface ships; any other id is refused.
constexpr std::string_view kSkins[] = {"pulse", "fluid", "editorial", "studio", "lounge", "liquid"};

tl::expected<void, AppError> record_skin(std::string skin_id) {
    for (auto known : kSkins)
        if (skin_id == known) return {};
    return tl::unexpected(AppError::other("unknown skin"));
}

}  // namespace

void register_skin_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(sync_command("record_skin", record_skin, arg<std::string>("skinId")));
}

}  // namespace larkspin::commands
