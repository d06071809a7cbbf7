#pragma once
// The table of queued changes (remote_mutation): one row per change, in arrival
// order, pending until the push pass settles it. Every operation runs on the
// executor it is given, so a queued change commits or rolls back together with
// the caller's mirror writes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/changes/mutation.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::remote::mutation {

struct PendingChange {
    std::int64_t id = 0;
    std::string operation_id;
    Mutation change;
};

// A new row under a new operation id; never touches an existing row. Returns the
// operation id.
tl::expected<std::string, AppError> enqueue(db::SqliteConnection& executor, const Mutation& change);

// The oldest pending rows (at most `limit`), decoded in id order. The first row
// that does not read is marked failed and ends the list before it.
tl::expected<std::vector<PendingChange>, AppError> load_pending(db::SqliteConnection& executor, std::int64_t limit);

tl::expected<void, AppError> remove(db::SqliteConnection& executor, std::int64_t id);
// A passing failure: counted, and the row stays pending.
tl::expected<void, AppError> record_attempt(db::SqliteConnection& executor, std::int64_t id, std::string_view failure);
// A refusal: the row is never sent again.
tl::expected<void, AppError> mark_failed(db::SqliteConnection& executor, std::int64_t id, std::string_view failure);

// Deletes the pending rows of the playlist or share under placeholder `local_id`;
// an id outside the local namespace matches nothing.
tl::expected<void, AppError> discard_pending(db::SqliteConnection& executor, std::string_view local_id);
// Points the pending edits and deletes of placeholder `old_id` at `new_id`.
tl::expected<void, AppError> rename_pending(db::SqliteConnection& executor, std::string_view old_id,
                                            std::string_view new_id);

// Deletes every failed row; the number deleted. Pending rows stay.
tl::expected<std::int64_t, AppError> discard_failed(db::SqliteConnection& executor);

}  // namespace larkspin::remote::mutation
