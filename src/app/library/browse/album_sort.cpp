#include "app/library/browse/album_sort.hpp"

#include <algorithm>
#include <cstring>
#include <string>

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

// The text a kept key value was read from: equal texts are one entry.
std::string_view album_key_text(const db::SortValue& value) {
    return value.name ? std::string_view(value.name->text()) : std::string_view(value.bytes);
}

// What the sort of the distinct values reads of each without reaching it: the
// class of its kind, an integer's value, a NAME text's folded first bytes.
struct RankedKey {
    collation::NameSortKey::Parts name;  // its prefix alone; none known for other values
    std::int64_t integer = 0;
    std::uint32_t entry = 0;
    std::uint8_t sort_class = 0;
    bool is_integer = false;
};

RankedKey ranked_key(const db::SortValue& value, std::uint32_t entry) {
    RankedKey key;
    key.entry = entry;
    key.sort_class = static_cast<std::uint8_t>(db::sort_class(value.kind));
    key.is_integer = value.kind == db::SortValue::Kind::Integer;
    key.integer = value.integer;
    if (value.name) key.name = value.name->parts();
    return key;
}

// compare_sort_values of the two entries' values, reading them only when what
// the ranked keys hold leaves the order open.
int compare_ranked_keys(const RankedKey& a, const RankedKey& b, const std::deque<db::SortValue>& keys) {
    if (a.sort_class != b.sort_class) return a.sort_class < b.sort_class ? -1 : 1;
    if (a.is_integer && b.is_integer) return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
    if (const int prefixes = collation::NameSortKey::compare_prefixes(a.name, b.name); prefixes != 0) return prefixes;
    return db::compare_sort_values(keys[a.entry], keys[b.entry]);
}

// Each entry's rank, ascending: entries whose values compare equal share a
// rank. The values are compared once per entry, not at every step of the row
// sort.
std::vector<std::uint32_t> album_key_ranks(const std::deque<db::SortValue>& keys) {
    std::vector<RankedKey> sorted;
    sorted.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) sorted.push_back(ranked_key(keys[i], static_cast<std::uint32_t>(i)));
    std::sort(sorted.begin(), sorted.end(),
              [&](const RankedKey& a, const RankedKey& b) { return compare_ranked_keys(a, b, keys) < 0; });
    std::vector<std::uint32_t> ranks(keys.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0 && compare_ranked_keys(sorted[i - 1], sorted[i], keys) != 0) ++rank;
        ranks[sorted[i].entry] = rank;
    }
    return ranks;
}

}  // namespace

AlbumSortReader::AlbumSortReader(const db::SqliteStatement& stmt, AlbumOrder order)
    : order_(order),
      key_(db::column_index(stmt, album_key_column(order.key)).value_or(-1)),
      key_text_(album_key_is_name(order.key) ? db::SortText::Name : db::SortText::Binary),
      title_(breaks_ties_by_title(order.key) ? db::column_index(stmt, "sort_title").value_or(-1) : -1) {}

std::uint64_t AlbumSortReader::KeyTextIndex::hash(std::string_view text) noexcept {
    // Eight bytes at a time, each word mixed in by one multiply; the end
    // spreads the high bits into the low ones, which choose the slot.
    constexpr std::uint64_t kMix = 0xff51afd7ed558ccdull;
    std::uint64_t hash = 0x9e3779b97f4a7c15ull ^ text.size();
    const auto mix_in = [&](std::uint64_t word) {
        hash = (hash ^ word) * kMix;
        hash ^= hash >> 32;
    };
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        mix_in(word);
    }
    if (at < text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, text.size() - at);
        mix_in(word);
    }
    hash *= 0xc4ceb9fe1a85ec53ull;
    return hash ^ (hash >> 29);
}

std::uint32_t AlbumSortReader::KeyTextIndex::find(std::string_view text, std::uint64_t hash) const noexcept {
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.entry == kNone) return kNone;
        if (slot.hash == hash && slot.text == text) return slot.entry;
    }
}

void AlbumSortReader::KeyTextIndex::place(const Slot& slot) noexcept {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = slot.hash & mask;
    while (slots_[at].entry != kNone) at = (at + 1) & mask;
    slots_[at] = slot;
}

void AlbumSortReader::KeyTextIndex::insert(std::string_view text, std::uint64_t hash, std::uint32_t entry) {
    if ((size_ + 1) * 2 > slots_.size()) {
        std::vector<Slot> kept = std::move(slots_);
        slots_.assign(std::max<std::size_t>(64, kept.size() * 2), Slot{});
        for (const Slot& slot : kept)
            if (slot.entry != kNone) place(slot);
    }
    place(Slot{text, hash, entry});
    ++size_;
}

std::uint32_t AlbumSortReader::add_key(db::SortValue value) {
    keys_.push_back(std::move(value));
    return static_cast<std::uint32_t>(keys_.size() - 1);
}

std::uint32_t AlbumSortReader::read_key(const db::SqliteStatement& stmt) {
    if (key_ < 0) {
        if (!null_key_) null_key_ = add_key({});
        return *null_key_;
    }
    const auto column = stmt.column_cell(key_);
    switch (column.type) {
        case db::SqliteStatement::ColumnType::Null:
            if (!null_key_) null_key_ = add_key({});
            return *null_key_;
        case db::SqliteStatement::ColumnType::Integer: {
            const std::int64_t value = column.integer;
            if (const auto found = key_integers_.find(value); found != key_integers_.end()) return found->second;
            db::SortValue integer;
            integer.kind = db::SortValue::Kind::Integer;
            integer.integer = value;
            const std::uint32_t entry = add_key(std::move(integer));
            key_integers_.emplace(value, entry);
            return entry;
        }
        case db::SqliteStatement::ColumnType::Text: {
            // Looked up before anything is copied: most rows repeat a kept text.
            const std::string_view text = column.bytes;
            const std::uint64_t hash = KeyTextIndex::hash(text);
            if (const std::uint32_t found = key_texts_.find(text, hash); found != KeyTextIndex::kNone) return found;
            // Made in its place: the views into it stay valid.
            db::SortValue& value = keys_.emplace_back();
            value.kind = db::SortValue::Kind::Text;
            if (key_text_ == db::SortText::Name) value.name.emplace(std::string(text));
            else value.bytes = text;
            const auto entry = static_cast<std::uint32_t>(keys_.size() - 1);
            key_texts_.insert(album_key_text(value), hash, entry);
            return entry;
        }
        case db::SqliteStatement::ColumnType::Real:
        case db::SqliteStatement::ColumnType::Blob: break;
    }
    return add_key(db::read_sort_value(stmt, key_, key_text_));
}

AlbumSortCells AlbumSortReader::read(const db::SqliteStatement& stmt) {
    AlbumSortCells cells;
    cells.key = read_key(stmt);
    if (title_ < 0) return cells;
    if (const auto title = stmt.column_cell(title_); title.type == db::SqliteStatement::ColumnType::Text) {
        cells.title = title_keys_.add(title.bytes);
    } else {
        cells.title = kOtherTitle | static_cast<std::uint32_t>(other_titles_.size());
        other_titles_.push_back(db::read_sort_value(stmt, title_, db::SortText::Name));
    }
    return cells;
}

void AlbumSortReader::fold_key(AlbumSortCells& kept, const AlbumSortCells& other) const {
    if (order_.key == AlbumOrderKey::AddedAt && db::compare_sort_values(keys_[other.key], keys_[kept.key]) < 0)
        kept.key = other.key;
}

int AlbumSortReader::compare_titles(std::uint32_t a, std::uint32_t b) const {
    // Both are absent when the order breaks no ties by title.
    if (a == AlbumSortCells::kNoTitle || b == AlbumSortCells::kNoTitle) return 0;
    const bool a_text = (a & kOtherTitle) == 0;
    const bool b_text = (b & kOtherTitle) == 0;
    if (a_text && b_text) return title_keys_.compare(a, b);
    // A text against a value of another kind is ordered by the kinds alone.
    static const db::SortValue any_text = [] {
        db::SortValue value;
        value.kind = db::SortValue::Kind::Text;
        return value;
    }();
    return db::compare_sort_values(a_text ? any_text : other_titles_[a & ~kOtherTitle],
                                   b_text ? any_text : other_titles_[b & ~kOtherTitle]);
}

std::vector<std::size_t> AlbumSortReader::permutation(const std::vector<AlbumSortCells>& cells) const {
    const std::vector<std::uint32_t> ranks = album_key_ranks(keys_);
    // The default order has no direction of its own: both keys ascending.
    const bool descending = order_.descending && order_.key != AlbumOrderKey::Default;
    // One entry per row holding what most comparisons read, sorted by value:
    // the key's rank (turned round for a descending order) and the title's
    // folded first bytes. Only rows that tie on both reach the title tables.
    struct Entry {
        collation::NameSortKey::Parts title_parts;  // its prefix alone, for a text title
        std::int64_t tie = 0;
        std::uint32_t rank = 0;
        std::uint32_t title = AlbumSortCells::kNoTitle;
        std::uint32_t row = 0;
    };
    std::vector<Entry> entries(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const AlbumSortCells& c = cells[i];
        Entry& e = entries[i];
        e.rank = descending ? ~ranks[c.key] : ranks[c.key];
        e.tie = c.tie;
        e.title = c.title;
        e.row = static_cast<std::uint32_t>(i);
        if (c.title != AlbumSortCells::kNoTitle && (c.title & kOtherTitle) == 0) e.title_parts = title_keys_.parts(c.title);
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& x, const Entry& y) {
        if (x.rank != y.rank) return x.rank < y.rank;
        // A title that is absent or not a text knows none of its prefix.
        if (const int c = collation::NameSortKey::compare_prefixes(x.title_parts, y.title_parts); c != 0) return c < 0;
        if (const int c = compare_titles(x.title, y.title); c != 0) return c < 0;
        return x.tie < y.tie;
    });
    std::vector<std::size_t> positions(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) positions[i] = entries[i].row;
    return positions;
}

}  // namespace larkspin::library::browse
