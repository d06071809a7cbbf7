#pragma once
// The custom smart playlist commands: create and edit a rule-based playlist,
// fill it again, count what rules would select and read its rules back.
// Blocking (SQLite, cover work): run on the blocking pool.
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/smart_playlists/rules.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::wire {
class JsonReader;
class JsonWriter;
class TypeNotes;
}  // namespace larkspin::wire

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::playlists::smart {

// A rules record as the interface sends it (the older flat form too), read by
// the smart rules reader while a call's arguments are bound: rules that do not
// read refuse the call with the dispatcher's argument error, naming the argument.
// The command line's help describes it from the reader's own tables.
struct RulesArgument {
    smart_playlists::CustomRules rules;

    static bool read_json(wire::JsonReader& r, RulesArgument& out);
    void write_json(wire::JsonWriter& w) const;
    static std::string json_label(wire::TypeNotes* notes);
};

// What the interface sends. Unknown keys are ignored.
struct CustomSmartPlaylistInput {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> color_id;
    std::optional<std::string> icon_id;
    RulesArgument rules;
};

constexpr auto describe(wire::Tag<CustomSmartPlaylistInput>) {
    using T = CustomSmartPlaylistInput;
    return wire::record<T>("CustomSmartPlaylistInput", wire::field("name", &T::name),
                           wire::field("description", &T::description), wire::field("color_id", &T::color_id),
                           wire::field("icon_id", &T::icon_id), wire::field("rules", &T::rules));
}

struct CustomSmartPlaylistResult {
    std::int64_t playlist_id = 0;
    std::int64_t track_count = 0;
};

constexpr auto describe(wire::Tag<CustomSmartPlaylistResult>) {
    using T = CustomSmartPlaylistResult;
    return wire::record<T>("CustomSmartPlaylistResult", wire::field("playlist_id", &T::playlist_id),
                           wire::field("track_count", &T::track_count));
}

struct CustomSmartPlaylistCount {
    std::int64_t total = 0;
    std::int64_t kept = 0;
};

constexpr auto describe(wire::Tag<CustomSmartPlaylistCount>) {
    using T = CustomSmartPlaylistCount;
    return wire::record<T>("CustomSmartPlaylistCount", wire::field("total", &T::total), wire::field("kept", &T::kept));
}

// `app` may be null: then no "playlist:changed" is sent.
tl::expected<CustomSmartPlaylistResult, AppError> create_custom_smart_playlist(const AppState& state,
                                                                         const framework::AppHandle* app,
                                                                         const CustomSmartPlaylistInput& input);
tl::expected<CustomSmartPlaylistResult, AppError> update_custom_smart_playlist(const AppState& state,
                                                                         const framework::AppHandle* app,
                                                                         std::int64_t playlist_id,
                                                                         const CustomSmartPlaylistInput& input);
tl::expected<CustomSmartPlaylistResult, AppError> regenerate_custom_smart_playlist(const AppState& state,
                                                                             const framework::AppHandle* app,
                                                                             std::int64_t playlist_id);
tl::expected<CustomSmartPlaylistCount, AppError> count_custom_smart_playlist(const AppState& state,
                                                                       const smart_playlists::CustomRules& rules);
// The stored form {"tree":…,"sort":…,"limit":…} as JSON text.
tl::expected<wire::RawJson, AppError> get_custom_smart_playlist_rules(const AppState& state,
                                                                      std::int64_t playlist_id);

}  // namespace larkspin::playlists::smart
