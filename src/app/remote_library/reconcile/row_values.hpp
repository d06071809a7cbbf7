#pragma once
// Reading nullable integer columns of the link queries.
#include <cstdint>
#include <optional>

#include "core/db/sqlite.hpp"

namespace larkspin::remote_library {

inline std::optional<std::int64_t> column_optional_int(const db::SqliteStatement& row, int column) {
    if (row.column_is_null(column)) return std::nullopt;
    return row.column_int64(column);
}

}  // namespace larkspin::remote_library
