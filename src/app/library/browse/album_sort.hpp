#pragma once
// The album lists' orders applied in our own code. The rows come from the
// database with the columns the order reads; sorting them here with
// precomputed name keys costs less than SQLite's sort through the NAME
// collation. Rows that tie on every key of the order keep the order of their
// `tie` values, which each list fills in as the order SQLite's stable sort kept
// (the order in which the rows reached it).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/library/browse/order_clauses.hpp"
#include "core/db/collation.hpp"
#include "core/db/sort_value.hpp"

namespace larkspin::db {
class SqliteStatement;
}

namespace larkspin::library::browse {

// What the order of one row reads, as entries of its reader's tables: the
// chosen key's value and, for the orders that break its ties by title, the
// sort title.
struct AlbumSortCells {
    static constexpr std::uint32_t kNoTitle = UINT32_MAX;
    std::uint32_t key = 0;
    std::uint32_t title = kNoTitle;
    std::int64_t tie = 0;
};

// Reads the cells from a statement's result columns "added_at", "year",
// "sort_artist" and "sort_title" (only those the order reads), and sorts rows
// on them. The columns are looked up once, when the reader is made. A key value
// that repeats (an artist's name on each of its albums, a year) is kept and
// given its sort key once, however many rows hold it.
class AlbumSortReader {
public:
    AlbumSortReader(const db::SqliteStatement& stmt, AlbumOrder order);

    // Room for `rows` rows' cells, made before the first is read.
    void reserve(std::size_t rows) { title_keys_.reserve(rows, rows * kTitleBytes); }

    // The current row's cells, with `tie` left for the caller.
    AlbumSortCells read(const db::SqliteStatement& stmt);

    // For rows of one album added up into `kept`: under the order by time,
    // `kept` takes the earlier of the two added times.
    void fold_key(AlbumSortCells& kept, const AlbumSortCells& other) const;

    // The positions of the rows in the order, rows that tie on it in `tie` order.
    std::vector<std::size_t> permutation(const std::vector<AlbumSortCells>& cells) const;

private:
    std::uint32_t read_key(const db::SqliteStatement& stmt);
    std::uint32_t add_key(db::SortValue value);
    int compare_titles(std::uint32_t a, std::uint32_t b) const;

    AlbumOrder order_;
    int key_ = -1;
    db::SortText key_text_ = db::SortText::Binary;
    int title_ = -1;
    std::deque<db::SortValue> keys_;  // one per distinct value; a deque, so the views below stay valid
    // The kept text values by their bytes, for the look-up every row makes:
    // open addressing in a table at most half full, each slot holding its
    // text's hash, so that a look-up rarely reads a text other than its own.
    class KeyTextIndex {
    public:
        static constexpr std::uint32_t kNone = UINT32_MAX;
        static std::uint64_t hash(std::string_view text) noexcept;
        // The entry kept for `text` (whose hash is `hash`), or kNone.
        std::uint32_t find(std::string_view text, std::uint64_t hash) const noexcept;
        // Keeps `entry` for `text`, which is not kept yet and stays where it is.
        void insert(std::string_view text, std::uint64_t hash, std::uint32_t entry);

    private:
        struct Slot {
            std::string_view text;
            std::uint64_t hash = 0;
            std::uint32_t entry = kNone;
        };
        void place(const Slot& slot) noexcept;
        std::vector<Slot> slots_;
        std::size_t size_ = 0;
    };
    KeyTextIndex key_texts_;  // views into keys_
    std::unordered_map<std::int64_t, std::uint32_t> key_integers_;
    std::optional<std::uint32_t> null_key_;
    // One title per row read: a text's key in title_keys_, any other value
    // (kOtherTitle set in the cell) in other_titles_.
    static constexpr std::uint32_t kOtherTitle = std::uint32_t{1} << 31;
    static constexpr std::size_t kTitleBytes = 32;  // room made per row for its title's text
    collation::NameSortKeys title_keys_;
    std::vector<db::SortValue> other_titles_;
};

}  // namespace larkspin::library::browse
