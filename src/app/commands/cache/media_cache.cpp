// Switching the canvas and motion-cover caches on and off, measuring them and
// emptying them. Switching a cache off keeps its videos: they stay measurable
// and can be emptied; the lookups simply stop using the cache.
#include <memory>

#include "app/commands/cache/cache_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/media/media_cache.hpp"
#include "app/library/media/media_cache_settings.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using library::media_cache::MediaCache;
using library::media_cache::MediaCacheInfo;

void clear_canvas_cache(std::shared_ptr<AppState> state) {
    library::media_cache::clear_cache(state->paths(), MediaCache::Canvas);
}

tl::expected<void, AppError> set_canvas_cache_enabled(std::shared_ptr<AppState> state, bool enabled) {
    return library::canvas::set_cache_enabled(state->app_pool(), enabled);
}

MediaCacheInfo get_canvas_cache_info(std::shared_ptr<AppState> state) {
    return library::media_cache::cache_info(state->app_pool(), state->paths(), MediaCache::Canvas);
}

void clear_motion_cache(std::shared_ptr<AppState> state) {
    library::media_cache::clear_cache(state->paths(), MediaCache::Motion);
}

tl::expected<void, AppError> set_motion_cache_enabled(std::shared_ptr<AppState> state, bool enabled) {
    return library::motion_artwork::set_cache_enabled(state->app_pool(), enabled);
}

MediaCacheInfo get_motion_cache_info(std::shared_ptr<AppState> state) {
    return library::media_cache::cache_info(state->app_pool(), state->paths(), MediaCache::Motion);
}

}  // namespace

void register_media_cache_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Folder walks and application database statements: blocking pool.
    table.add(async_blocking_command("clear_canvas_cache", clear_canvas_cache, inject<AppState>("state")));
    table.add(async_blocking_command("set_canvas_cache_enabled", set_canvas_cache_enabled, inject<AppState>("state"),
                                     arg<bool>("enabled")));
    table.add(async_blocking_command("get_canvas_cache_info", get_canvas_cache_info, inject<AppState>("state")));
    table.add(async_blocking_command("clear_motion_cache", clear_motion_cache, inject<AppState>("state")));
    table.add(async_blocking_command("set_motion_cache_enabled", set_motion_cache_enabled, inject<AppState>("state"),
                                     arg<bool>("enabled")));
    table.add(async_blocking_command("get_motion_cache_info", get_motion_cache_info, inject<AppState>("state")));
}

}  // namespace larkspin::commands
