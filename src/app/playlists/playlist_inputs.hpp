#pragma once
// What the interface sends to create or edit a playlist. Absent and null keys
// both read as none; other keys are ignored.
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::playlists {

struct CreatePlaylistInput {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> color_id;
    std::optional<std::string> color_mode;
    std::optional<std::string> icon_id;
};

constexpr auto describe(wire::Tag<CreatePlaylistInput>) {
    using T = CreatePlaylistInput;
    return wire::record<T>("CreatePlaylistInput", wire::field("name", &T::name),
                           wire::field("description", &T::description), wire::field("color_id", &T::color_id),
                           wire::field("color_mode", &T::color_mode), wire::field("icon_id", &T::icon_id));
}

// Every key optional: none keeps the stored value.
struct UpdatePlaylistInput {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> color_id;
    std::optional<std::string> color_mode;
    std::optional<std::string> icon_id;
};

constexpr auto describe(wire::Tag<UpdatePlaylistInput>) {
    using T = UpdatePlaylistInput;
    return wire::record<T>("UpdatePlaylistInput", wire::field("name", &T::name),
                           wire::field("description", &T::description), wire::field("color_id", &T::color_id),
                           wire::field("color_mode", &T::color_mode), wire::field("icon_id", &T::icon_id));
}

}  // namespace larkspin::playlists
