/*
 * Binds each value under the type its variant holds, counting on from already_bound: after 2 bound
 * values the first goes to parameter 3.
 */
#include "core/repository/custom_rule_params.hpp"

namespace larkspin::custom {

tl::expected<void, DatabaseError> bind_rule_params(db::SqliteStatement& query, int already_bound,
                                                   std::vector<RuleParam> params) {
    int index = already_bound;
    for (auto& param : params) {
        ++index;
        auto bound = std::visit([&](const auto& value) { return query.bind(index, value); }, param);
        if (!bound) return bound;
    }
    return {};
}

}  // namespace larkspin::custom
