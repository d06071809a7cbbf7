/*
 * Turns a statement's current column into a self-contained value and orders two such values with a
 * three-way result. read_sort_value copies the column out, so the value outlives the next step of
 * the statement. compare_sort_values settles the order by class first and looks at contents only
 * when the classes agree. Both values should have been read with the same SortText, since that
 * decides whether a text fills name or bytes.
 */
#include "core/db/sort_value.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstring>
#include <utility>

#include "core/db/sqlite.hpp"

namespace larkspin::db {

namespace {

int sort_sign(std::partial_ordering order) {
    if (order == std::partial_ordering::less) return -1;
    if (order == std::partial_ordering::greater) return 1;
    return 0;
}

// An integer against a real by value, as SQLite compares them: exactly, without
// rounding the integer to a double first. A NaN is never stored (SQLite reads it
// back as NULL).
int compare_integer_real(std::int64_t i, double r) {
    // The bounds are -2^63 and 2^63, both exact as doubles. Outside them the cast to int64 below
    // would be undefined, and the real lies beyond every integer anyway.
    if (r < -9223372036854775808.0) return 1;
    if (r >= 9223372036854775808.0) return -1;
    const double whole = std::floor(r);
    const auto floor_i = static_cast<std::int64_t>(whole);
    if (i != floor_i) return i < floor_i ? -1 : 1;
    // The integer equals the floor here, so any fraction puts the real above it: 3 against 3.5
    // gives -1. For -3 against -3.5 the floor is -4, and the line above has already returned 1.
    return whole < r ? -1 : 0;
}

int compare_bytes(const std::string& a, const std::string& b) {
    // Compares unsigned bytes over the shared length only; on a tie the shorter string sorts
    // first, so "ab" precedes "abc".
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0) return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

int sort_class(SortValue::Kind kind) {
    switch (kind) {
        case SortValue::Kind::Null: return 0;
        case SortValue::Kind::Integer:
        case SortValue::Kind::Real: return 1;
        case SortValue::Kind::Text: return 2;
        case SortValue::Kind::Blob: return 3;
    }
    return 0;
}

SortValue read_sort_value(const SqliteStatement& stmt, int column, SortText text) {
    SortValue value;
    switch (stmt.column_type(column)) {
        case SqliteStatement::ColumnType::Integer:
            value.kind = SortValue::Kind::Integer;
            value.integer = stmt.column_int64(column);
            break;
        case SqliteStatement::ColumnType::Real:
            value.kind = SortValue::Kind::Real;
            value.real = stmt.column_double(column);
            break;
        case SqliteStatement::ColumnType::Text:
            value.kind = SortValue::Kind::Text;
            if (text == SortText::Name) value.name.emplace(stmt.column_text(column).value_or(""));
            else value.bytes = stmt.column_text(column).value_or("");
            break;
        case SqliteStatement::ColumnType::Blob: {
            value.kind = SortValue::Kind::Blob;
            const auto blob = stmt.column_blob(column);
            value.bytes.assign(blob.begin(), blob.end());
            break;
        }
        case SqliteStatement::ColumnType::Null: break;
    }
    return value;
}

int compare_sort_values(const SortValue& a, const SortValue& b) {
    const int class_a = sort_class(a.kind);
    const int class_b = sort_class(b.kind);
    // Past this point the kinds can differ only as Integer against Real.
    if (class_a != class_b) return class_a < class_b ? -1 : 1;
    switch (a.kind) {
        case SortValue::Kind::Null: return 0;
        case SortValue::Kind::Integer:
            if (b.kind == SortValue::Kind::Integer) return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
            return compare_integer_real(a.integer, b.real);
        case SortValue::Kind::Real:
            // The operands are swapped to suit the helper, so its sign is flipped back.
            if (b.kind == SortValue::Kind::Integer) return -compare_integer_real(b.integer, a.real);
            return sort_sign(a.real <=> b.real);
        case SortValue::Kind::Text:
            // A friend of the key, found through its arguments.
            if (a.name && b.name) return compare_name_sort_keys(*a.name, *b.name);
            return compare_bytes(a.bytes, b.bytes);
        case SortValue::Kind::Blob: return compare_bytes(a.bytes, b.bytes);
    }
    return 0;
}

}  // namespace larkspin::db
