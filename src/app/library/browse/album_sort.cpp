#include "app/library/browse/album_sort.hpp"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::library::browse {

namespace {

// The column of the order's chosen key, and whether it is a name (the order
// clauses name no collation on the time and the year).
std::string_view album_key_column(AlbumOrderKey key) {
    switch (key) {
        case AlbumOrderKey::AddedAt: return "added_at";
        case AlbumOrderKey::Year: return "year";
        case AlbumOrderKey::Default:
        case AlbumOrderKey::Artist: return "sort_artist";
        case AlbumOrderKey::Title: return "sort_title";
    }
    return "sort_title";
}

bool album_key_is_name(AlbumOrderKey key) { return key != AlbumOrderKey::AddedAt && key != AlbumOrderKey::Year; }

// The orders whose chosen key is not the title break its ties by title, except
// the one by time.
bool breaks_ties_by_title(AlbumOrderKey key) { return key != AlbumOrderKey::AddedAt && key != AlbumOrderKey::Title; }

int compare_album_cells(const AlbumSortCells& a, const AlbumSortCells& b, AlbumOrder order) {
    int c = db::compare_sort_values(a.key, b.key);
    // The default order has no direction of its own: both keys ascending.
    if (order.descending && order.key != AlbumOrderKey::Default) c = -c;
    if (c == 0) c = db::compare_sort_values(a.title, b.title);  // NULL on both sides when unused
    if (c != 0) return c;
    return a.tie < b.tie ? -1 : (a.tie > b.tie ? 1 : 0);
}

}  // namespace

AlbumSortReader::AlbumSortReader(const db::SqliteStatement& stmt, AlbumOrder order)
    : key_(db::column_index(stmt, album_key_column(order.key)).value_or(-1)),
      key_text_(album_key_is_name(order.key) ? db::SortText::Name : db::SortText::Binary),
      title_(breaks_ties_by_title(order.key) ? db::column_index(stmt, "sort_title").value_or(-1) : -1) {}

AlbumSortCells AlbumSortReader::read(const db::SqliteStatement& stmt) const {
    AlbumSortCells cells;
    if (key_ >= 0) cells.key = db::read_sort_value(stmt, key_, key_text_);
    if (title_ >= 0) cells.title = db::read_sort_value(stmt, title_, db::SortText::Name);
    return cells;
}

std::vector<std::size_t> album_sort_permutation(const std::vector<AlbumSortCells>& cells, AlbumOrder order) {
    std::vector<std::size_t> positions(cells.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        return compare_album_cells(cells[a], cells[b], order) < 0;
    });
    return positions;
}

}  // namespace larkspin::library::browse
