#include "app/library/tracks/track_lists.hpp"

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/library/browse/row_columns.hpp"
#include "app/library/tracks/track_sort.hpp"
#include "app/state/app_state.hpp"
#include "core/artwork/thumbnail_flags.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/repository/result.hpp"
#include "core/repository/tracks.hpp"
#include "core/wire/wire.hpp"

namespace larkspin::library {

namespace {

// Which listing a text size was noted for.
struct ListingKey {
    std::int64_t profile_id = 0;
    std::optional<std::int64_t> library_id;
    std::optional<std::int64_t> artist_id;
    bool operator==(const ListingKey&) const = default;
};

// The size of the last answer, for the listing it answered. A whole-library
// text is tens of megabytes: written into room for the last one's size, it
// takes one buffer, where growing by doubling holds the old and the new buffer
// at once on every step. One listing is remembered; any thread.
class ListingSizeHint {
public:
    // The room to make for `key`'s text: none for another listing than the last.
    std::size_t room(const ListingKey& key) const {
        std::lock_guard lock(mutex_);
        return key_ == key ? bytes_ + bytes_ / 32 : 0;
    }
    void note(const ListingKey& key, std::size_t bytes) {
        std::lock_guard lock(mutex_);
        key_ = key;
        bytes_ = bytes;
    }

private:
    mutable std::mutex mutex_;
    std::optional<ListingKey> key_;
    std::size_t bytes_ = 0;
};

ListingSizeHint& listing_sizes() {
    static ListingSizeHint hint;
    return hint;
}

// Every row of the statement as a listed track, each written as soon as it is
// read and its thumbnails are looked up: one record is read over row after row.
tl::expected<void, DatabaseError> write_listed_tracks(db::SqliteStatement& stmt,
                                                      const std::filesystem::path& artwork_dir, wire::JsonWriter& w) {
    browse::RowsExcept<TrackListItem> rows(stmt, {"artwork_has_1x", "artwork_has_2x"});
    thumbnails::ThumbnailFlagsByRow flags(artwork_dir, std::nullopt);
    TrackListItem item;
    for (;;) {
        auto more = rows.step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return {};
        if (auto read = rows.read(item); !read) return tl::unexpected(read.error());
        flags.set(item, item.artwork_hash.has_value());
        wire::write(w, item);
    }
}

}  // namespace

tl::expected<wire::RawJson, AppError> list_tracks(const AppState& state, std::optional<std::int64_t> library_id,
                                                  const std::optional<std::string>& order_by,
                                                  const std::optional<std::string>& direction,
                                                  std::optional<std::int64_t> artist_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    const auto sort = browse::parse_track_sort(order_by, direction);
    // The repository's own statement, its rows written out as they are read,
    // never held as records beside the text. A failure on any row answers the
    // failure; the text written so far is dropped.
    const std::string& sql = track_sql::full_list_sql(sort.order, sort.direction);
    const ListingKey key{profile_id, library_id, artist_id};
    wire::JsonWriter w;
    w.reserve(listing_sizes().room(key));
    auto written = leased->with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.bound(sql, library_id, artist_id);
        if (!stmt) return tl::unexpected(stmt.error());
        return write_track_page(w, thumbnails::path_text(artwork_dir),
                                [&](wire::JsonWriter& out) { return write_listed_tracks(**stmt, artwork_dir, out); });
    });
    if (!written) return tl::unexpected(AppError(repository::database_error(std::move(written.error()))));
    listing_sizes().note(key, w.size());
    return wire::RawJson{w.take()};
}

tl::expected<TrackPage, AppError> list_liked_tracks(const AppState& state) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    // Reading the artwork folder takes about as long as the statement; the two overlap.
    auto listed = track_list::list_thumbnails_ahead(artwork_dir);
    auto rows = TrackRepository(*leased).liked_tracks();
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    return track_list::track_page(std::move(*rows), artwork_dir, std::move(listed));
}

tl::expected<std::vector<std::int64_t>, AppError> list_liked_track_ids(const AppState& state) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto ids = TrackRepository(**leased).liked_track_ids();
    if (!ids) return tl::unexpected(AppError(std::move(ids.error())));
    return std::move(*ids);
}

}  // namespace larkspin::library
