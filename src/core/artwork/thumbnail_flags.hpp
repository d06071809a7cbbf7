#pragma once
// The thumbnail flags of a listing's rows, answered from one ThumbnailIndex: a row
// that has artwork of its own gets "artwork_has_1x"/"artwork_has_2x" from the
// files present; every other row gets false for both. Blocking (the index may list
// the folder); run on a blocking worker.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/artwork/thumbnail_index.hpp"

namespace larkspin::thumbnails {

// The flags asked row by row, in the listing's order. With the number of
// lookups known the index is made for it; a listing written while its rows are
// read does not know it, so its first rows ask per file and, once a listing's
// worth of rows has asked, the folder is listed once for the rest.
// Neighbouring rows are mostly tracks of one album with one cover: the last
// answer is kept for the next row with the same hash.
class ThumbnailFlagsByRow {
public:
    ThumbnailFlagsByRow(std::filesystem::path folder, std::optional<std::size_t> expected_lookups)
        : folder_(std::move(folder)),
          index_(ThumbnailIndex::build(folder_, expected_lookups.value_or(0))),
          switched_(expected_lookups.has_value()) {}

    // Whether the 64 and the 128 thumbnail of `hash` are present.
    std::pair<bool, bool> flags(std::string_view hash) {
        if (!switched_ && ++lookups_ == ThumbnailIndex::kListingThreshold) {
            index_ = ThumbnailIndex::build(folder_, lookups_);
            switched_ = true;
            has_last_ = false;
        }
        if (!has_last_ || last_hash_ != hash) {
            last_flags_ = index_.thumbnail_flags(hash);
            last_hash_.assign(hash);
            has_last_ = true;
        }
        return last_flags_;
    }

    // Sets both flags of `row`: false unless `probed`.
    template <class Row>
    void set(Row& row, bool probed) {
        std::tie(row.artwork_has_1x, row.artwork_has_2x) =
            probed ? flags(*row.artwork_hash) : std::pair<bool, bool>{false, false};
    }

private:
    std::filesystem::path folder_;
    ThumbnailIndex index_;
    bool switched_;  // the index is the one the whole listing keeps
    std::size_t lookups_ = 0;
    std::string last_hash_;
    bool has_last_ = false;
    std::pair<bool, bool> last_flags_;
};

// `Row` has `artwork_hash` (optional text), `artwork_has_1x` and `artwork_has_2x`;
// `probed(row)` says whether the row's artwork is looked up at all (e.g. local
// rows with a hash only).
template <class Row, class Probed>
void set_thumbnail_flags(std::vector<Row>& rows, const std::filesystem::path& folder, Probed probed) {
    const auto lookups = static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), probed));
    ThumbnailFlagsByRow flags(folder, lookups);
    for (auto& row : rows) flags.set(row, probed(row));
}

// The same for every row that has an artwork hash.
template <class Row>
void set_thumbnail_flags(std::vector<Row>& rows, const std::filesystem::path& folder) {
    set_thumbnail_flags(rows, folder, [](const Row& row) { return row.artwork_hash.has_value(); });
}

}  // namespace larkspin::thumbnails
