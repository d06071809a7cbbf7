/*
 * Pairs the active profile's pool with its id, reading the id once so that both belong to the same
 * profile.
 */
#include "app/remote/changes/write_frame.hpp"

namespace larkspin::remote::write {

tl::expected<RepoHandle, AppError> active_profile_repo(const AppState& state) {
    auto id = state.active_profile_id();
    if (!id) return tl::unexpected(id.error());
    auto pinned = state.profile_pool_for(*id);
    if (!pinned) return tl::unexpected(pinned.error());
    return RepoHandle{std::move(pinned->first), pinned->second};
}

}  // namespace larkspin::remote::write
