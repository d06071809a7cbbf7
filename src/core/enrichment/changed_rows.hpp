#pragma once
// The store's statement runner that answers how many rows the statement changed.
#include <cstdint>
#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"
#include "core/scanner/upserts/row_id.hpp"

namespace larkspin::enrichment {

template <class... Values>
tl::expected<std::int64_t, DatabaseError> changed_rows(db::SqliteConnection& conn, std::string_view sql,
                                                       const Values&... values) {
    if (auto r = scanner::upserts::run_bound(conn, sql, values...); !r) return tl::unexpected(r.error());
    return conn.changes();
}

}  // namespace larkspin::enrichment
