#pragma once
// The thumbnail flags of a listing's rows, answered from one ThumbnailIndex: a row
// that has artwork of its own gets "artwork_has_1x"/"artwork_has_2x" from the
// files present; every other row gets false for both. Blocking (the index may list
// the folder); run on a blocking worker.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/artwork/thumbnail_index.hpp"

namespace larkspin::thumbnails {

// `Row` has `artwork_hash` (optional text), `artwork_has_1x` and `artwork_has_2x`;
// `probed(row)` says whether the row's artwork is looked up at all (e.g. local
// rows with a hash only).
template <class Row, class Probed>
void set_thumbnail_flags(std::vector<Row>& rows, const std::filesystem::path& folder, Probed probed) {
    const auto lookups = static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), probed));
    const auto index = ThumbnailIndex::build(folder, lookups);
    // Neighbouring rows are mostly tracks of one album with one cover: the last
    // answer is kept for the next row with the same hash.
    std::optional<std::string_view> last_hash;  // a view into a row of `rows`
    std::pair<bool, bool> last_flags;
    for (auto& row : rows) {
        row.artwork_has_1x = false;
        row.artwork_has_2x = false;
        if (!probed(row)) continue;
        const std::string_view hash = *row.artwork_hash;
        if (last_hash != hash) {
            last_flags = index.thumbnail_flags(hash);
            last_hash = hash;
        }
        std::tie(row.artwork_has_1x, row.artwork_has_2x) = last_flags;
    }
}

// The same for every row that has an artwork hash.
template <class Row>
void set_thumbnail_flags(std::vector<Row>& rows, const std::filesystem::path& folder) {
    set_thumbnail_flags(rows, folder, [](const Row& row) { return row.artwork_hash.has_value(); });
}

}  // namespace larkspin::thumbnails
