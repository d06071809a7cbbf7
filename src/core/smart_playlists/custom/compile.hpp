#pragma once
// A custom rule tree as one SQL condition over the track table (aliased t) with its
// parameters in the order of the "?" marks, so the database does the selection in
// one statement whatever the size of the tree. Compiling cannot fail: every value
// is clamped, saturated or trimmed into a valid parameter.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/repository/custom_rule_params.hpp"
#include "core/smart_playlists/rules.hpp"

namespace larkspin::smart_playlists::custom {

// Bound by kind: integers as integers, reals as reals, texts as texts.
using SqlParam = larkspin::custom::RuleParam;

// Appends the condition's parameters to `params`; `now_ms` anchors the "last days"
// predicates.
std::string compile_where(const RuleNode& node, std::vector<SqlParam>& params, std::int64_t now_ms);

// The trimmed text found anywhere, with "%", "_" and "!" standing for themselves
// ("!" is the escape character the compiled LIKE tests name).
std::string like_pattern(std::string_view text);

struct FormatClause {
    std::string sql;
    std::optional<std::string> param;
};

FormatClause format_clause(std::string_view name);

}  // namespace larkspin::smart_playlists::custom
