// The library-wide lyrics prefetch: its start and its cancel.
#include <memory>

#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/lyrics/prefetch_lyrics.hpp"
#include "app/lyrics/services.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

tl::expected<lyrics::PrefetchSummary, AppError> prefetch_library_lyrics(
    std::shared_ptr<framework::AppHandle> app, std::shared_ptr<AppState> state,
    std::shared_ptr<lyrics::LyricsServices> services) {
    namespace prefetch = lyrics::lyrics_prefetch;
    if (offline::is_offline()) return tl::unexpected(AppError::other(prefetch::kPrefetchOffline));
    if (prefetch::running.load()) return tl::unexpected(AppError::other(prefetch::kPrefetchRunning));
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    return prefetch::prefetch_library_lyrics(*app, *services, **pool);
}

bool cancel_lyrics_prefetch() { return lyrics::lyrics_prefetch::cancel_lyrics_prefetch(); }

}  // namespace

void register_lyrics_prefetch_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // The walk takes minutes of file, database and network work: blocking pool.
    table.add(async_blocking_command("prefetch_library_lyrics", prefetch_library_lyrics, app_param,
                                     inject<AppState>("state"), inject<lyrics::LyricsServices>("lyrics_services")));
    table.add(sync_command("cancel_lyrics_prefetch", cancel_lyrics_prefetch));
}

}  // namespace larkspin::commands
