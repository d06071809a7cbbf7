#pragma once
// One journal change applied to the projection, inside the caller's write
// transaction (a page of changes commits together with its cursor).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/sync_records.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::remote::projection {

// True when the change was skipped without writing (a placeholder id, or a kind
// of change the projection does not hold); false when applied. A failed
// statement is returned at once; what ran before it stays for the caller's
// rollback.
tl::expected<bool, AppError> apply_change(db::SqliteConnection& executor, const SyncChange& change);

// The payload's member when it is a string.
std::optional<std::string> str_field(const wire::Value& payload, std::string_view key);
// The payload's member when it is an array: its strings in order, other elements dropped.
std::optional<std::vector<std::string>> array_field(const wire::Value& payload, std::string_view key);

}  // namespace larkspin::remote::projection
