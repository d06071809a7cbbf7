#pragma once
// A count that a summary shows as a courtesy: its failure reads as 0 instead
// of failing the summary. Blocking.
#include <cstdint>
#include <string_view>

#include <tl/expected.hpp>

#include "core/db/pool.hpp"

namespace larkspin::discovery::stats {

// The first column of the first row of `sql` bound to `values`; 0 when there
// is no row or anything fails.
template <class... Values>
std::int64_t count_or_zero(db::Pool& pool, std::string_view sql, const Values&... values) {
    auto count = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        auto stmt = conn.bound(sql, values...);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        return *row ? (*stmt)->column_int64(0) : 0;
    });
    return count.value_or(0);
}

}  // namespace larkspin::discovery::stats
