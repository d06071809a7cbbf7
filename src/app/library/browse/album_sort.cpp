#include "app/library/browse/album_sort.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>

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

// One entry per distinct stored value of the chosen key: the row that first
// holds it. Texts and integers that repeat (an artist's name on each of its
// albums, a year) share an entry; other values get one each.
struct AlbumKeyClasses {
    std::vector<std::size_t> of_row;           // each row's entry
    std::vector<std::size_t> representatives;  // each entry's first row
};

AlbumKeyClasses album_key_classes(const std::vector<AlbumSortCells>& cells) {
    AlbumKeyClasses classes;
    classes.of_row.resize(cells.size());
    std::unordered_map<std::string_view, std::size_t> texts;  // views into the cells
    std::unordered_map<std::int64_t, std::size_t> integers;
    std::optional<std::size_t> null_entry;
    for (std::size_t row = 0; row < cells.size(); ++row) {
        const db::SortValue& key = cells[row].key;
        const std::size_t fresh = classes.representatives.size();
        std::size_t entry = fresh;
        switch (key.kind) {
            case db::SortValue::Kind::Null:
                if (!null_entry) null_entry = fresh;
                entry = *null_entry;
                break;
            case db::SortValue::Kind::Integer: entry = integers.try_emplace(key.integer, fresh).first->second; break;
            case db::SortValue::Kind::Text:
                // One column gives every row's key, so its texts are all NAME keys or all bytes.
                entry = texts.try_emplace(key.name ? std::string_view(key.name->text()) : std::string_view(key.bytes),
                                          fresh)
                            .first->second;
                break;
            case db::SortValue::Kind::Real:
            case db::SortValue::Kind::Blob: break;
        }
        if (entry == fresh) classes.representatives.push_back(row);
        classes.of_row[row] = entry;
    }
    return classes;
}

// Each row's rank under the chosen key, ascending: rows whose keys compare equal
// share a rank. The keys are compared once per distinct value, not at every
// step of the row sort.
std::vector<std::uint32_t> album_key_ranks(const std::vector<AlbumSortCells>& cells) {
    const AlbumKeyClasses classes = album_key_classes(cells);
    std::vector<std::size_t> entries(classes.representatives.size());
    std::iota(entries.begin(), entries.end(), std::size_t{0});
    const auto key_of = [&](std::size_t entry) -> const db::SortValue& {
        return cells[classes.representatives[entry]].key;
    };
    std::sort(entries.begin(), entries.end(),
              [&](std::size_t a, std::size_t b) { return db::compare_sort_values(key_of(a), key_of(b)) < 0; });
    std::vector<std::uint32_t> entry_rank(entries.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && db::compare_sort_values(key_of(entries[i - 1]), key_of(entries[i])) != 0) ++rank;
        entry_rank[entries[i]] = rank;
    }
    std::vector<std::uint32_t> ranks(cells.size());
    for (std::size_t row = 0; row < cells.size(); ++row) ranks[row] = entry_rank[classes.of_row[row]];
    return ranks;
}

int compare_album_cells(const AlbumSortCells& a, std::uint32_t a_rank, const AlbumSortCells& b, std::uint32_t b_rank,
                        AlbumOrder order) {
    int c = a_rank < b_rank ? -1 : (a_rank > b_rank ? 1 : 0);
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
    const std::vector<std::uint32_t> ranks = album_key_ranks(cells);
    std::sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        return compare_album_cells(cells[a], ranks[a], cells[b], ranks[b], order) < 0;
    });
    return positions;
}

}  // namespace larkspin::library::browse
