/*
 * Builds the errors and does the column look-up that the row templates share. The error builders
 * all end in decode_error, so each message names its column and each error has Kind::Decode.
 */
#include "core/db/row.hpp"

namespace larkspin::db {

namespace detail {

DatabaseError decode_error(std::string_view column, std::string_view problem) {
    return DatabaseError{"error decoding column \"" + std::string(column) + "\": " + std::string(problem), 0,
                         DatabaseError::Kind::Decode};
}

std::string_view storage_name(SqliteStatement::ColumnType type) {
    switch (type) {
        case SqliteStatement::ColumnType::Integer: return "INTEGER";
        case SqliteStatement::ColumnType::Real: return "REAL";
        case SqliteStatement::ColumnType::Text: return "TEXT";
        case SqliteStatement::ColumnType::Blob: return "BLOB";
        case SqliteStatement::ColumnType::Null: return "NULL";
    }
    return "unknown";
}

DatabaseError mismatch_error(std::string_view column, std::string_view wanted, SqliteStatement::ColumnType found) {
    return decode_error(column, "mismatched types; expected " + std::string(wanted) + ", found " +
                                    std::string(storage_name(found)));
}

DatabaseError invalid_text_error(std::string_view column) {
    return decode_error(column, "invalid UTF-8 in TEXT value");
}

}  // namespace detail

// Compares names exactly, case included, and the first match wins: in a result of id, name, id,
// asking for id gives 0. A missing name costs a pass over every column, so field_columns does this
// once per statement.
std::optional<int> column_index(const SqliteStatement& stmt, std::string_view name) {
    const int count = stmt.column_count();
    for (int i = 0; i < count; ++i)
        if (stmt.column_name(i) == name) return i;
    return std::nullopt;
}

}  // namespace larkspin::db
