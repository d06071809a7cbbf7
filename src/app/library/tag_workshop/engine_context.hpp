#pragma once
// The profile a workshop run was started for, looked up again before each of its
// database steps: a profile switch in the middle of a run makes the next step
// fail instead of writing into the other profile. The steps are retried while
// the database is busy or locked; none of them waits for the enrichment engine.
// Blocking.
#include <cstdint>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/tag_workshop/busy_retry.hpp"
#include "app/library/tag_workshop/file_steps.hpp"
#include "core/db/pool.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::tag_workshop::engine {

// Held by one apply or undo for its whole run; the state outlives it.
struct EngineContext {
    const AppState* state = nullptr;
    std::int64_t profile_id = 0;
};

// The repository of the run's profile, or the profile step's error.
inline tl::expected<ProfileRepo, AppError> profile_repo(const EngineContext& context) {
    return tag_workshop::profile_repo(*context.state, context.profile_id);
}

// Runs `op` (a SqliteConnection& to a tl::expected with a DatabaseError) on a
// connection of `pool`, again while it fails busy or locked; a failure to get a
// connection counts as a failure of the step.
template <class Op>
auto write_on_pool(db::Pool& pool, Op&& op)
    -> tl::expected<typename std::invoke_result_t<Op&, db::SqliteConnection&>::value_type, AppError> {
    using Value = typename std::invoke_result_t<Op&, db::SqliteConnection&>::value_type;
    return with_busy_retry([&]() -> tl::expected<Value, AppError> {
        auto conn = pool.acquire();
        if (!conn) return tl::unexpected(AppError(std::move(conn.error())));
        auto result = op(**conn);
        if (!result) return tl::unexpected(AppError(std::move(result.error())));
        if constexpr (std::is_void_v<Value>)
            return {};
        else
            return std::move(*result);
    });
}

// write_on_pool on the pool of the run's profile, after looking it up.
template <class Op>
auto write_on_profile(const EngineContext& context, Op&& op) {
    using Result = decltype(write_on_pool(std::declval<db::Pool&>(), op));
    auto repo = profile_repo(context);
    if (!repo) return Result(tl::unexpected(std::move(repo.error())));
    return write_on_pool(repo->pool(), op);
}

}  // namespace larkspin::tag_workshop::engine
