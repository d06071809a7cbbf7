#pragma once
// One INSERT for several rows of one table. A statement's own costs (its
// journal of the pages it changes, which a table with triggers and references
// needs, its step and its reset) are paid once for all its rows, and rows that
// land on the same pages journal them once. The rows go in, and their triggers
// run, in the order given, as with one statement per row.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::db {

// The statement texts for 1 to MaxRows rows, made once; only the number of rows
// is built into them, every value is bound.
template <std::size_t MaxRows>
class MultiRowInsert {
public:
    // `head` ends with "VALUES "; `row` is one row's "(?, ?)".
    MultiRowInsert(std::string_view head, std::string_view row) {
        for (std::size_t rows = 1; rows <= MaxRows; ++rows) {
            std::string& text = texts_[rows - 1];
            text = head;
            for (std::size_t i = 0; i < rows; ++i) {
                if (i > 0) text += ", ";
                text += row;
            }
        }
    }

    // The text for `rows` rows, 1 to MaxRows.
    const std::string& text(std::size_t rows) const { return texts_[rows - 1]; }

private:
    std::array<std::string, MaxRows> texts_;
};

// Inserts rows 0..count-1, MaxRows to a statement, through the connection's
// statement cache. `bind_row(statement, next_index, row)` binds one row's values
// from ?next_index on and advances next_index past them.
template <std::size_t MaxRows, class BindRow>
tl::expected<void, DatabaseError> insert_rows(SqliteConnection& conn, const MultiRowInsert<MaxRows>& insert,
                                              std::size_t count, BindRow&& bind_row) {
    for (std::size_t first = 0; first < count; first += MaxRows) {
        const std::size_t rows = std::min(MaxRows, count - first);
        auto stmt = conn.cached(insert.text(rows));
        if (!stmt) return tl::unexpected(stmt.error());
        int next_index = 1;
        for (std::size_t row = first; row < first + rows; ++row) {
            if (auto bound = bind_row(**stmt, next_index, row); !bound) return bound;
        }
        if (auto done = (*stmt)->run(); !done) return done;
    }
    return {};
}

}  // namespace larkspin::db
