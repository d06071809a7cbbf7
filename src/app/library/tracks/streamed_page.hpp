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
#include <tuple>

#include <tl/expected.hpp>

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
    const auto fields = describe(wire::Tag<Page>{}).fields;
    wire::JsonWriter w;
    w.reserve(room);
    w.begin_object();
    w.key(std::get<0>(fields).key);
    w.string(artwork_base);
    w.key(std::get<1>(fields).key);
    w.begin_array();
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
    w.end_array();
    w.end_object();
    return wire::RawJson{w.take()};
}

}  // namespace larkspin::library
