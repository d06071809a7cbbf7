#pragma once
// A track listing answered while its statement's rows are read: each row is
// read into one record, given its thumbnail flags and written to the answer's
// text at once, so the rows are never held whole beside the text. The text is
// the one the record writer gives the page ({"artwork_base":..,"items":[..]}).
// Blocking (the statement, thumbnail checks): call on the blocking pool.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "app/library/browse/listing_page_text.hpp"
#include "app/library/browse/row_columns.hpp"
#include "core/artwork/thumbnail_flags.hpp"
#include "core/db/sqlite.hpp"
#include "core/wire/wire.hpp"

namespace larkspin::library {

// The page `Page` (a record of "artwork_base" and "items") of every row of
// `stmt` as `Row`, each row's thumbnails looked up in `artwork_dir` when
// `probed(row)`. `room` is the text's expected size (0: unknown). A row that
// cannot be read fails the whole page: the text written so far is dropped.
template <class Page, class Row, class Probed>
tl::expected<wire::RawJson, DatabaseError> stream_track_page(db::SqliteStatement& stmt, std::string_view artwork_base,
                                                            const std::filesystem::path& artwork_dir,
                                                            std::size_t room, Probed probed) {
    wire::JsonWriter w;
    w.reserve(room);
    browse::begin_listing_page<Page>(w, artwork_base);
    browse::RowsExcept<Row> rows(stmt, {"artwork_has_1x", "artwork_has_2x"});
    thumbnails::ThumbnailFlagsByRow flags(artwork_dir, std::nullopt);
    Row row;
    for (;;) {
        auto more = rows.step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) break;
        if (auto read = rows.read(row); !read) return tl::unexpected(read.error());
        flags.set(row, probed(row));
        wire::write(w, row);
    }
    browse::end_listing_page(w);
    return wire::RawJson{w.take()};
}

}  // namespace larkspin::library
