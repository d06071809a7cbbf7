// The library-wide lyrics prefetch.
#include <memory>

#include "app/commands/library/library_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/lyrics/prefetch_lyrics.hpp"
#include "app/lyrics/services.hpp"
#include "app/state/app_state.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

// Claimed as the call comes in, so the cancel that follows it reaches the run.
tl::expected<lyrics::lyrics_prefetch::PrefetchRun, AppError> claim_prefetch(
    const std::shared_ptr<framework::AppHandle>&) {
    return lyrics::lyrics_prefetch::PrefetchRun::claim();
}

tl::expected<lyrics::LyricsPrefetchSummary, AppError> prefetch_library_lyrics(
    tl::expected<lyrics::lyrics_prefetch::PrefetchRun, AppError> claimed, std::shared_ptr<framework::AppHandle> app,
    std::shared_ptr<AppState> state, std::shared_ptr<lyrics::LyricsServices> services) {
    if (!claimed) return tl::unexpected(std::move(claimed.error()));
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    return lyrics::lyrics_prefetch::prefetch_library(*app, *services, **pool);
}


}  // namespace

void register_library_lyrics_prefetch_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // The walk takes minutes of file, database and network work: blocking pool.
    table.add(claimed_blocking_command("prefetch_library_lyrics", claim_prefetch, prefetch_library_lyrics, app_param,
                                       inject<AppState>("state"), inject<lyrics::LyricsServices>("lyrics_services")));
}

}  // namespace larkspin::commands
