#pragma once
// The album lists' orders applied in our own code. The rows come from the
// database with the columns the order reads; sorting them here with
// precomputed name keys costs less than SQLite's sort through the NAME
// collation. Rows that tie on every key of the order keep the order of their
// `tie` values, which each list fills in as the order SQLite's stable sort kept
// (the order in which the rows reached it).
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/library/browse/order_clauses.hpp"
#include "core/db/sort_value.hpp"

namespace larkspin::db {
class SqliteStatement;
}

namespace larkspin::library::browse {

// What the order of one row reads: the chosen key's value and, for the orders
// that break its ties by title, the sort title.
struct AlbumSortCells {
    db::SortValue key;
    db::SortValue title;
    std::int64_t tie = 0;
};

// Reads the cells from a statement's result columns "added_at", "year",
// "sort_artist" and "sort_title" (only those the order reads). The columns are
// looked up once, when the reader is made.
class AlbumSortReader {
public:
    AlbumSortReader(const db::SqliteStatement& stmt, AlbumOrder order);
    // The current row's cells, with `tie` left for the caller.
    AlbumSortCells read(const db::SqliteStatement& stmt) const;

private:
    int key_ = -1;
    db::SortText key_text_ = db::SortText::Binary;
    int title_ = -1;
};

// The positions of the rows in `order`, rows that tie on it in `tie` order.
std::vector<std::size_t> album_sort_permutation(const std::vector<AlbumSortCells>& cells, AlbumOrder order);

// Puts the rows in `order`; `cells` holds one entry per row.
template <class Row>
void sort_album_rows(std::vector<Row>& rows, const std::vector<AlbumSortCells>& cells, AlbumOrder order) {
    const std::vector<std::size_t> positions = album_sort_permutation(cells, order);
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t at : positions) sorted.push_back(std::move(rows[at]));
    rows = std::move(sorted);
}

}  // namespace larkspin::library::browse
