#include "app/profiles/profile_dto.hpp"

namespace larkspin {

ProfileDto ProfileDto::from_profile(const Profile& profile, const AppPaths& paths) {
    ProfileDto dto{profile.id,          profile.user_id,    profile.name,         profile.color_id,
                   profile.avatar_hash, profile.data_dir,   profile.created_at,   profile.last_used_at,
                   std::nullopt};
    // The record writer replaces bytes that are not UTF-8, so any path can be sent.
    if (profile.avatar_hash) dto.avatar_path = paths.profile_avatar_path(profile.id).string();
    return dto;
}

}  // namespace larkspin
