#pragma once
// A read on a pooled connection of the active profile, for the commands that
// answer with one statement.
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"

namespace larkspin::commands {

// `read` (a connection to a tl::expected with a DatabaseError) on the active
// profile; its lease goes back on every path.
template <class Read>
auto on_profile(const AppState& state, Read&& read)
    -> tl::expected<typename std::invoke_result_t<Read&, db::SqliteConnection&>::value_type, AppError> {
    auto pool = state.profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    auto value = (*pool)->with_connection(read);
    if (!value) return tl::unexpected(AppError(std::move(value.error())));
    return std::move(*value);
}

}  // namespace larkspin::commands
