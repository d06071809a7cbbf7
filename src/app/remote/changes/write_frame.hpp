#pragma once
// The frame of every write to the companion-server account: the active
// profile's repository handle, a transaction holding SQLite's write lock from
// its start, the command's mirror statements and its one queued change, the
// commit, then a push pass in the background. The server is never waited for,
// and a failure before the commit leaves neither the mirror change nor the
// queued change nor a push pass.
#include <cstdint>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/changes/drain.hpp"
#include "app/state/app_state.hpp"
#include "core/db/sqlite.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::remote::write {

// The active profile's pool and lease, pinned to the profile active when the
// command started.
struct RepoHandle {
    LeasedPool pool;
    std::int64_t profile_id = 0;
};
tl::expected<RepoHandle, AppError> active_profile_repo(const AppState& state);

// Runs `body` (SqliteConnection& -> tl::expected<R, AppError>) in the frame.
template <class Body>
auto in_write_frame(const framework::AppHandle& app, const AppState& state, Body&& body)
    -> decltype(body(std::declval<db::SqliteConnection&>())) {
    auto repo = active_profile_repo(state);
    if (!repo) return tl::unexpected(repo.error());
    auto tx = state::profile_setting_write_lock(*repo->pool);
    if (!tx) return tl::unexpected(tx.error());
    auto answer = body(**tx);
    if (!answer) return answer;
    if (auto committed = tx->commit(); !committed) return tl::unexpected(AppError(committed.error()));
    drain::spawn_drain(app);
    return answer;
}

}  // namespace larkspin::remote::write
