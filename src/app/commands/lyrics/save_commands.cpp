// Saving a user's lyrics.
#include <cstdint>
#include <memory>
#include <string>

#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/lyrics/import_lrc.hpp"
#include "app/lyrics/save_lyrics.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/db/pool.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

// The state, engine and app handle are held by shared_ptr for the whole call, so the raw pointers
// taken from them below stay valid until the save returns.
tl::expected<lyrics::LyricsResult, AppError> save_lyrics(std::shared_ptr<AppState> state,
                                                         std::shared_ptr<audio::AudioEngine> engine,
                                                         std::shared_ptr<framework::AppHandle> app,
                                                         std::int64_t track_id, lyrics::SaveLyricsPayload payload) {
    auto pool = state->profile_pool();
    // Without a profile pool nothing is saved, and the pool's own error becomes the command's
    // answer.
    if (!pool) return tl::unexpected(std::move(pool.error()));
    // The first star opens the expected, the second the handle inside it; the local keeps that
    // handle until the save is done.
    return lyrics::save::save_lyrics(**pool, engine.get(), app.get(), track_id, payload);
}


}  // namespace

// The descriptors follow save_lyrics's parameter order.
void register_lyrics_save_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // File writes, hashing and statements: blocking pool.
    table.add(async_blocking_command("save_lyrics", save_lyrics, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), app_param, arg<std::int64_t>("trackId"),
                                     arg<lyrics::SaveLyricsPayload>("payload")));
}

}  // namespace larkspin::commands
