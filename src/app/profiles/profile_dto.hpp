#pragma once
// The profile as the interface sees it: every profile command answers with this
// record, and "profile-setting:changed" carries ProfileSettingChanged.
#include <cstdint>
#include <optional>
#include <string>

#include "app/base/paths.hpp"
#include "core/repository/profiles.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {

struct ProfileDto {
    std::int64_t id = 0;
    std::int64_t user_id = 0;
    std::string name;
    std::string color_id;
    std::optional<std::string> avatar_hash;
    std::string data_dir;
    std::int64_t created_at = 0;
    std::int64_t last_used_at = 0;
    // The picture's path whenever a digest is stored, whether or not the file is
    // there; null without a digest. Computed, never looked up on disk.
    std::optional<std::string> avatar_path;

    static ProfileDto from_profile(const Profile& profile, const AppPaths& paths);
};

constexpr auto describe(wire::Tag<ProfileDto>) {
    return wire::record<ProfileDto>(
        "ProfileDto", wire::field("id", &ProfileDto::id), wire::field("user_id", &ProfileDto::user_id),
        wire::field("name", &ProfileDto::name), wire::field("color_id", &ProfileDto::color_id),
        wire::field("avatar_hash", &ProfileDto::avatar_hash), wire::field("data_dir", &ProfileDto::data_dir),
        wire::field("created_at", &ProfileDto::created_at), wire::field("last_used_at", &ProfileDto::last_used_at),
        wire::field("avatar_path", &ProfileDto::avatar_path));
}

// Payload of "profile-setting:changed": the key written and the label of the
// window that wrote it, so that window can recognise its own change.
struct ProfileSettingChanged {
    std::string key;
    std::string source;
};

constexpr auto describe(wire::Tag<ProfileSettingChanged>) {
    return wire::record<ProfileSettingChanged>("ProfileSettingChanged",
                                               wire::field("key", &ProfileSettingChanged::key),
                                               wire::field("source", &ProfileSettingChanged::source));
}

}  // namespace larkspin
