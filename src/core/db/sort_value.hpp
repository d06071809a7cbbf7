#pragma once
// One result column's value held for sorting rows in our own code exactly as
// SQLite's ORDER BY orders them: NULL first, then numbers by value, then text
// (in NAME order or by bytes), then blobs by bytes. Reading the rows in a known
// order and sorting them stably here keeps the order of rows that tie, as
// SQLite's own sorter keeps the order in which its rows reached it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db/collation.hpp"

namespace larkspin::db {

class SqliteStatement;

// How a text value compares: by the NAME collation, or byte by byte (SQLite's
// BINARY, for a column sorted without a collation).
enum class SortText { Name, Binary };

struct SortValue {
    enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;                        // text read by bytes, or a blob
    std::optional<collation::NameSortKey> name;  // text in NAME order
};

// Where a value of `kind` sorts among the others: NULL (0), then numbers (1),
// then text (2), then blobs (3); values of one class compare by value.
int sort_class(SortValue::Kind kind);

// The value of `column` in the statement's current row.
SortValue read_sort_value(const SqliteStatement& stmt, int column, SortText text);

// -1, 0 or 1 as `a` sorts before, with or after `b` in ascending order.
int compare_sort_values(const SortValue& a, const SortValue& b);

}  // namespace larkspin::db
