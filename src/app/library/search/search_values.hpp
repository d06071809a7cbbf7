#pragma once
// Binding the values of an advanced search statement in placeholder order.
#include <tl/expected.hpp>

#include "app/library/search/advanced_search.hpp"
#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::library::track_search {

// Binds `values` to ?first, ?first+1, ...; answers the next free index.
tl::expected<int, DatabaseError> bind_search_values(db::SqliteStatement& stmt, const std::vector<SearchValue>& values,
                                                    int first = 1);

}  // namespace larkspin::library::track_search
