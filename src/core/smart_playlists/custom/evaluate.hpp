#pragma once
// Running compiled rules on a profile database: the ordered matching track ids, their
// count, and whether an evaluation made before taking the write lock still holds.
// All of them only read; database errors come back unchanged and nothing is retried.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/data_version.hpp"
#include "core/smart_playlists/rules.hpp"

namespace larkspin::db {
class SqliteConnection;
class Pool;
}  // namespace larkspin::db

namespace larkspin::smart_playlists::custom {

// The ORDER BY terms of a sort over the track table aliased `t`; none sorts newest added first.
std::string_view order_by_clause(std::optional<CustomSort> sort);

// Available tracks matching the rules, in the rules' order, at most `limit` of them.
// `conn` may be a pooled connection or one inside an open transaction.
tl::expected<std::vector<std::int64_t>, DatabaseError> evaluate(db::SqliteConnection& conn,
                                                                std::optional<std::int64_t> limit,
                                                                const CustomRules& rules, std::int64_t now_ms);

tl::expected<std::int64_t, DatabaseError> count_matches(db::Pool& pool, const CustomRules& rules,
                                                        std::int64_t now_ms);

// On the connection that read `version_before` and now holds the write transaction:
// false when the rules depend on the time, or when another connection has committed
// since; the caller then evaluates again inside the transaction.
tl::expected<bool, DatabaseError> evaluation_still_current(db::SqliteConnection& in_transaction,
                                                           const CustomRules& rules, std::int64_t version_before);

}  // namespace larkspin::smart_playlists::custom
