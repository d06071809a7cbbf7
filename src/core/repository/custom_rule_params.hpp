#pragma once
// The values a custom smart-playlist rule binds into its query. The rule
// compiler gathers them in placeholder order; binding keeps each one's type, so
// a number compares as a number and a text as a text.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::custom {

using RuleParam = std::variant<std::int64_t, double, std::string>;

// Binds `params` in order to the parameters after the first `already_bound` of
// the query (an integer as a 64-bit integer, a real as a double, a text as text).
// The parameters are consumed. Fails with the database error of a bind.
tl::expected<void, DatabaseError> bind_rule_params(db::SqliteStatement& query, int already_bound,
                                                   std::vector<RuleParam> params);

}  // namespace larkspin::custom
