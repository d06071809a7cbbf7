#pragma once
// For the account writes: queue one change and drop its operation id.
#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/changes/mutation_store.hpp"

namespace larkspin::remote::write {

inline tl::expected<void, AppError> queue_one(db::SqliteConnection& tx, const mutation::Mutation& change) {
    auto done = mutation::enqueue(tx, change);
    if (!done) return tl::unexpected(done.error());
    return {};
}

}  // namespace larkspin::remote::write
