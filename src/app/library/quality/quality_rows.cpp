/*
 * Supplies the ordering and the row decoding of the quality track list. The rank expression is
 * spliced into an ORDER BY and expects the verdict subquery under the alias `q`. A row is first
 * decoded from its named columns, which also settles the cover path, and add_thumbnail_paths later
 * works from that path alone, so it has to run second.
 */
#include "app/library/quality/quality_rows.hpp"

#include <array>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/artwork/thumbnails.hpp"
#include "core/db/row.hpp"

namespace larkspin::library::quality {

namespace {

// The type of `out` selects the conversion, so changing a field's type in the record changes how
// its column is decoded. On failure `out` keeps its old value.
template <class T>
tl::expected<void, DatabaseError> quality_column(const db::SqliteStatement& row, std::string_view name, T& out) {
    auto value = db::column<T>(row, name);
    if (!value) return tl::unexpected(std::move(value.error()));
    out = std::move(*value);
    return {};
}

}  // namespace

std::string verdict_rank_sql() {
    std::string sql = "CASE q.verdict";
    // The position in kVerdicts is the rank, so reordering that array reorders the list. The names
    // go between single quotes unescaped and so must not contain one.
    for (std::size_t rank = 0; rank < kVerdicts.size(); ++rank) {
        sql += " WHEN '";
        sql += kVerdicts[rank];
        sql += "' THEN " + std::to_string(rank);
    }
    // The fallback has to stay above the last rank, now 6, for unlisted verdicts to sort last.
    sql += " ELSE 7 END";
    return sql;
}

tl::expected<QualityTrack, DatabaseError> read_track_row(const db::SqliteStatement& row,
                                                        const std::filesystem::path& artwork_folder) {
    QualityTrack out;
    // These two only serve to build the cover path. If either is missing, artwork_path stays
    // unset, which add_thumbnail_paths takes as having no cover.
    std::optional<std::string> hash;
    std::optional<std::string> format;
    tl::expected<void, DatabaseError> read;
    if (read = quality_column(row, "artwork_hash", hash); !read) return tl::unexpected(read.error());
    if (read = quality_column(row, "artwork_format", format); !read) return tl::unexpected(read.error());
    // Names from a row that are not plain file names would point outside the folder.
    if (hash && format && thumbnails::is_plain_name(*hash) && thumbnails::is_plain_name(*format))
        out.artwork_path = thumbnails::path_text(artwork_folder / (*hash + "." + *format));
    if (read = quality_column(row, "id", out.id); !read) return tl::unexpected(read.error());
    if (read = quality_column(row, "title", out.title); !read) return tl::unexpected(read.error());
    if (read = quality_column(row, "artist_name", out.artist_name); !read) return tl::unexpected(read.error());
    if (read = quality_column(row, "album_title", out.album_title); !read) return tl::unexpected(read.error());
    if (read = quality_column(row, "codec", out.codec); !read) return tl::unexpected(read.error());
    if (read = quality_column(row, "bit_depth", out.bit_depth); !read) return tl::unexpected(read.error());
    if (read = quality_column(row, "sample_rate", out.sample_rate); !read) return tl::unexpected(read.error());
    if (read = quality_column(row, "bitrate", out.bitrate); !read) return tl::unexpected(read.error());
    if (read = quality_column(row, "cutoff_hz", out.cutoff_hz); !read) return tl::unexpected(read.error());
    if (read = quality_column(row, "verdict", out.verdict); !read) return tl::unexpected(read.error());
    return out;
}

void add_thumbnail_paths(QualityTrack& track, const std::filesystem::path& artwork_folder) {
    if (!track.artwork_path) return;
    // The cover's file name is "<hash>.<format>"; its thumbnails are named by the hash.
    const std::string hash = std::filesystem::path(*track.artwork_path).stem().string();
    // stem() drops only the last extension, so "ab12.jpg" gives "ab12". One lookup fills both
    // sizes.
    std::tie(track.artwork_path_1x, track.artwork_path_2x) = thumbnails::existing_thumbnail_paths(artwork_folder, hash);
}

}  // namespace larkspin::library::quality
