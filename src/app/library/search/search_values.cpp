/*
 * Binds each value at the next placeholder index, using the bind overload of the type it holds,
 * and stops at the first failure. Three values from index 1 return 4.
 */
#include "app/library/search/search_values.hpp"

#include <variant>

namespace larkspin::library::track_search {

tl::expected<int, DatabaseError> bind_search_values(db::SqliteStatement& stmt, const std::vector<SearchValue>& values,
                                                    int first) {
    int index = first;
    for (const auto& value : values) {
        auto bound = std::visit([&](const auto& v) { return stmt.bind(index, v); }, value);
        if (!bound) return tl::unexpected(bound.error());
        ++index;
    }
    return index;
}

}  // namespace larkspin::library::track_search
