#pragma once
// The rows of an album list between its statement and its answer's text: read
// flat with what the list's order reads of each, the per-album units added up
// into one row per album, and written out in the order's sequence with each
// cover's thumbnail flags. Both album lists (local, and local with the
// companion-server mirror) go this way; they differ in their statement, the
// record they answer with and which rows have thumbnails to look up.
// Blocking (the thumbnail checks): call on the blocking pool.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include <tl/expected.hpp>

#include "app/library/browse/album_sort.hpp"
#include "app/library/browse/flat_rows.hpp"
#include "app/library/browse/listing_page_text.hpp"
#include "core/artwork/thumbnail_flags.hpp"

namespace larkspin::library::browse {

// How large a list was the last time, so the next makes its room once. Any
// listing thread; a hint only.
struct AlbumListSizes {
    std::atomic<std::size_t> rows{0};
    std::atomic<std::size_t> text_bytes{0};
    std::atomic<std::size_t> page_bytes{0};
};

template <class Row>
class AlbumListRows {
public:
    using Rows = FlatRows<Row>;

    // Reads `stmt`'s columns for `Row` (but the thumbnail flags) and those
    // `order` reads; `sizes` gives the room to make.
    AlbumListRows(const db::SqliteStatement& stmt, AlbumOrder order, AlbumListSizes& sizes)
        : sizes_(sizes), rows_(stmt, {"artwork_has_1x", "artwork_has_2x"}), reader_(stmt, order) {
        const std::size_t expected = sizes_.rows.load(std::memory_order_relaxed);
        rows_.reserve(expected, sizes_.text_bytes.load(std::memory_order_relaxed));
        reader_.reserve(expected);
        cells_.reserve(expected);
    }

    // Takes the row the statement stands on. Rows of one album (the units of
    // one album in several libraries) share `tie`, which otherwise orders rows
    // that tie on every key of the order.
    tl::expected<void, DatabaseError> read(const db::SqliteStatement& stmt, std::int64_t tie) {
        if (auto read = rows_.read(stmt); !read) return read;
        cells_.push_back(reader_.read(stmt));
        cells_.back().tie = tie;
        return {};
    }

    // The number of rows read so far.
    std::size_t size() const { return rows_.size(); }

    // Adds up each album's rows (neighbours with one tie), then writes the page
    // `Page` ({"artwork_base":..,"items":[..]}) of the rows in the order, the
    // thumbnails of the rows where `probed(rows, row)` looked up in
    // `artwork_dir`.
    template <class Page, class Probed>
    wire::RawJson page(std::string_view artwork_base, const std::filesystem::path& artwork_dir, Probed probed) {
        note_sizes();
        fold_album_units();
        const std::vector<std::size_t> order = reader_.permutation(cells_);
        std::size_t lookups = 0;
        for (std::size_t row = 0; row < rows_.size(); ++row) lookups += probed(rows_, row) ? 1 : 0;
        thumbnails::ThumbnailFlagsByRow flags(artwork_dir, lookups);

        constexpr std::size_t hash = Rows::field(&Row::artwork_hash);
        constexpr std::size_t has_1x = Rows::field(&Row::artwork_has_1x);
        constexpr std::size_t has_2x = Rows::field(&Row::artwork_has_2x);
        wire::JsonWriter w;
        w.reserve(sizes_.page_bytes.load(std::memory_order_relaxed));
        begin_listing_page<Page>(w, artwork_base);
        for (const std::size_t row : order) {
            if (probed(rows_, row)) {
                const auto [small, large] = flags.flags(rows_.text(row, hash).value_or(std::string_view{}));
                rows_.set(row, has_1x, small);
                rows_.set(row, has_2x, large);
            }
            rows_.write(w, row);
        }
        end_listing_page(w);
        sizes_.page_bytes.store(w.size() + w.size() / 32, std::memory_order_relaxed);
        return wire::RawJson{w.take()};
    }

private:
    // Adds each run of rows with one tie into the run's first row: the track
    // counts and durations summed, the best bit depth and sample rate, and the
    // earliest added time in its cells when the order reads it.
    void fold_album_units() {
        constexpr std::size_t tracks = Rows::field(&Row::track_count);
        constexpr std::size_t duration = Rows::field(&Row::total_duration_ms);
        constexpr std::size_t best[] = {Rows::field(&Row::max_bit_depth), Rows::field(&Row::max_sample_rate)};
        std::size_t out = 0;
        for (std::size_t in = 0; in < rows_.size(); ++in) {
            if (out > 0 && cells_[out - 1].tie == cells_[in].tie) {
                const std::size_t kept = out - 1;
                for (const std::size_t sum : {tracks, duration})
                    rows_.set(kept, sum, *rows_.integer(kept, sum) + *rows_.integer(in, sum));
                for (const std::size_t field : best) {
                    const auto other = rows_.integer(in, field);
                    const auto held = rows_.integer(kept, field);
                    if (other && (!held || *other > *held)) rows_.set(kept, field, other);
                }
                reader_.fold_key(cells_[kept], cells_[in]);
                continue;
            }
            if (out != in) {
                rows_.copy_row(in, out);
                cells_[out] = cells_[in];
            }
            ++out;
        }
        rows_.keep_first(out);
        cells_.resize(out);
    }

    void note_sizes() {
        // Unit rows as read, before they are added up: the next list reads as many.
        sizes_.rows.store(rows_.size() + rows_.size() / 16, std::memory_order_relaxed);
        sizes_.text_bytes.store(rows_.text_bytes() + rows_.text_bytes() / 16, std::memory_order_relaxed);
    }

    AlbumListSizes& sizes_;
    Rows rows_;
    AlbumSortReader reader_;
    std::vector<AlbumSortCells> cells_;
};

}  // namespace larkspin::library::browse
