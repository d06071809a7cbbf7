// The tag editor's commands. Each is a thin layer over the library module; the
// file rewrites and statements block, so every command runs on the blocking pool.
#include "app/commands/track/track_commands.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/edit/cover_update.hpp"
#include "app/library/edit/tag_update.hpp"
#include "app/library/tracks/tag_keys.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

using library::edit::TrackEdit;

// With auto, the result type follows the library function, so a change of type there changes what
// this command hands to the dispatcher.
auto get_track_file_stamp(std::shared_ptr<AppState> state, std::int64_t track_id) {
    return library::edit::get_track_file_stamp(*state, track_id);
}

// The shared_ptr parameters are taken by value and hold their objects for the whole call. The
// library gets a plain reference and raw pointers, which stay valid only while these parameters
// live.
auto update_track_tags(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                                std::shared_ptr<framework::AppHandle> app, std::int64_t track_id, TrackEdit edit,
                                std::optional<std::string> file_stamp) {
    // An absent stamp goes on as an empty optional, so what a missing stamp means is decided in
    // the library and not here.
    return library::edit::update_track_tags(*state, engine.get(), app.get(), track_id, edit, file_stamp);
}

// One edit goes with the whole id list. The list is passed on as received: an empty list or a
// repeated id is not filtered out here, and no file stamp is taken.
auto update_tracks_batch(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                                  std::shared_ptr<framework::AppHandle> app, std::vector<std::int64_t> track_ids,
                                  TrackEdit edit) {
    return library::edit::update_tracks_batch(*state, engine.get(), app.get(), track_ids, edit);
}

// The image arrives as a path in text form, not as image data, so it goes through the caller path
// check before the library sees it.
auto update_track_cover(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                                 std::shared_ptr<framework::AppHandle> app, std::int64_t track_id,
                                 std::string image_path) {
    // and_then runs the lambda only when caller_path succeeds. A refused path returns its error
    // straight away and the library is never called. The lambda runs within this statement, so
    // capturing the parameters by reference is enough.
    return caller_path("imagePath", image_path).and_then([&](const std::filesystem::path&) {
        // The library receives the caller's own text; the checked path object given to the lambda
        // is left unused.
        return library::edit::update_track_cover(*state, engine.get(), app.get(), track_id, image_path);
    });
}

// Takes no engine, unlike the tag and cover edits, so the library call works from the state, the
// app handle and the track id alone.
auto reread_track_folder(std::shared_ptr<AppState> state, std::shared_ptr<framework::AppHandle> app,
                                  std::int64_t track_id) {
    return library::edit::reread_track_folder(*state, app.get(), track_id);
}

auto list_track_tag_keys(std::shared_ptr<AppState> state) {
    return library::tag_keys::list_track_tag_keys(*state);
}

// The keys are handed over as they came, with no check here against the names that
// list_track_tag_keys returns.
auto list_track_tag_values(std::shared_ptr<AppState> state, std::vector<std::string> keys) {
    return library::tag_keys::list_track_tag_values(*state, keys);
}

}  // namespace

// In each entry the bindings after the function fill its parameters by position. For
// update_track_cover, state, engine, app_param, trackId and imagePath fill its five parameters in
// that order, so a parameter added or moved above must be added or moved here too.
void register_edit_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    const auto engine = inject<audio::AudioEngine>("engine");
    table.add(async_blocking_command("get_track_file_stamp", get_track_file_stamp, state,
                                     arg<std::int64_t>("trackId")));
    // An edit that names a key twice, or whose "musicbrainz" is null, is refused
    // by the argument reader.
    table.add(async_blocking_command("update_track_tags", update_track_tags, state, engine, app_param,
                                     arg<std::int64_t>("trackId"), arg<TrackEdit>("edit"),
                                     arg<std::optional<std::string>>("fileStamp")));
    // The argument key is the plural "trackIds" and its type is a vector, where the single-track
    // commands read one number from "trackId".
    table.add(async_blocking_command("update_tracks_batch", update_tracks_batch, state, engine, app_param,
                                     arg<std::vector<std::int64_t>>("trackIds"), arg<TrackEdit>("edit")));
    table.add(async_blocking_command("update_track_cover", update_track_cover, state, engine, app_param,
                                     arg<std::int64_t>("trackId"), arg<std::string>("imagePath")));
    table.add(async_blocking_command("reread_track_folder", reread_track_folder, state, app_param,
                                     arg<std::int64_t>("trackId")));
    table.add(async_blocking_command("list_track_tag_keys", list_track_tag_keys, state));
    table.add(async_blocking_command("list_track_tag_values", list_track_tag_values, state,
                                     arg<std::vector<std::string>>("keys")));
}

}  // namespace larkspin::commands
