// The file replacement's commands. Both probe files and the replacement copies
// and renames them, so they run on the blocking pool.
#include "app/commands/track/track_commands.hpp"

#include <cstdint>
#include <memory>
#include <string>

#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/services/replace/plan_replacement.hpp"
#include "app/library/services/replace/replace_track_file.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

// Works in three steps, each of which ends the command with its own error: check the path, get the
// profile pool, plan the replacement. It returns a description of the plan and does not call
// replace_track_file.
tl::expected<library::replace::ReplacementCheck, AppError> check_track_replacement(
    std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine, std::int64_t track_id,
    std::string source_path) {
    // Only the outcome of the check is used. The checked path goes out of scope with this
    // statement, and the planning below receives the original text.
    if (auto source = caller_path("sourcePath", source_path); !source) return tl::unexpected(std::move(source.error()));
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    // The first star opens the expected, which the check above has shown to hold a value; the
    // second reaches the pool behind the handle.
    auto verdict = library::replace::plan_replacement(**pool, engine.get(), track_id, source_path);
    if (!verdict) return tl::unexpected(std::move(verdict.error()));
    // An error is returned only when planning itself fails. A verdict that was reached is turned
    // into the answer here, whatever it says.
    return library::replace::replace_check_of(*verdict);
}

// Takes the track id and source path afresh. Nothing from check_track_replacement is passed in, so
// a caller's earlier check does not reach this call.
auto replace_track_file(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                                    std::shared_ptr<framework::AppHandle> app, std::int64_t track_id,
                                    std::string source_path) {
    // A path that caller_path refuses ends the command here with that error, before the library
    // touches the track.
    return caller_path("sourcePath", source_path).and_then([&](const std::filesystem::path&) {
        return library::replace::replace_track_file(*state, engine.get(), app.get(), track_id, source_path);
    });
}

}  // namespace

void register_replace_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    const auto engine = inject<audio::AudioEngine>("engine");
    table.add(async_blocking_command("check_track_replacement", check_track_replacement, state, engine,
                                     arg<std::int64_t>("trackId"), arg<std::string>("sourcePath")));
    // app_param stands between engine and "trackId" because replace_track_file takes the app
    // handle third; the check above has no such parameter.
    table.add(async_blocking_command("replace_track_file", replace_track_file, state, engine, app_param,
                                     arg<std::int64_t>("trackId"), arg<std::string>("sourcePath")));
}

}  // namespace larkspin::commands
