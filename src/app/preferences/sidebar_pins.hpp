#pragma once
// Albums, artists and playlists pinned to the interface's sidebar: one row per
// pinned item in the active profile's "sidebar_pin" table, listed in pinning order
// with a name, an album's artist and the paths of its picture.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin {

enum class PinKind { Album, Artist, Playlist };

constexpr auto describe(wire::Tag<PinKind>) {
    return wire::enumeration<PinKind>("PinKind", {
                                                     {PinKind::Album, "album"},
                                                     {PinKind::Artist, "artist"},
                                                     {PinKind::Playlist, "playlist"},
                                                 });
}

}  // namespace larkspin

namespace larkspin::sidebar_pin {

// Pins the item at `pinned_at_ms`; an item pinned already keeps its row and its
// first time, so its place in the list does not move. An id with no such item is
// refused by the table's foreign key. Blocking.
tl::expected<void, DatabaseError> pin(db::Pool& profile_pool, PinKind kind, std::int64_t id,
                                      std::int64_t pinned_at_ms);

// Removes the item's pin; none there is no failure. Blocking.
tl::expected<void, DatabaseError> unpin(db::Pool& profile_pool, PinKind kind, std::int64_t id);

}  // namespace larkspin::sidebar_pin

namespace larkspin::sidebar_pins {

// One row of the listing query, read by column name.
struct SidebarPinRow {
    std::string kind;
    std::int64_t target_id = 0;
    std::string name;
    std::optional<std::string> subtitle;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
    std::optional<std::string> picture_hash;
};

constexpr auto describe(wire::Tag<SidebarPinRow>) {
    return wire::record<SidebarPinRow>(
        "SidebarPinRow", wire::field("kind", &SidebarPinRow::kind), wire::field("target_id", &SidebarPinRow::target_id),
        wire::field("name", &SidebarPinRow::name), wire::field("subtitle", &SidebarPinRow::subtitle),
        wire::field("artwork_hash", &SidebarPinRow::artwork_hash),
        wire::field("artwork_format", &SidebarPinRow::artwork_format),
        wire::field("picture_hash", &SidebarPinRow::picture_hash));
}

// One element of the pin list the interface receives.
struct SidebarPinView {
    PinKind kind = PinKind::Album;
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> subtitle;
    std::optional<std::string> image_path;
    std::optional<std::string> image_path_1x;
    std::optional<std::string> image_path_2x;
    friend bool operator==(const SidebarPinView&, const SidebarPinView&) = default;
};

constexpr auto describe(wire::Tag<SidebarPinView>) {
    return wire::record<SidebarPinView>(
        "SidebarPinView", wire::field("kind", &SidebarPinView::kind), wire::field("id", &SidebarPinView::id),
        wire::field("name", &SidebarPinView::name), wire::field("subtitle", &SidebarPinView::subtitle),
        wire::field("image_path", &SidebarPinView::image_path),
        wire::field("image_path_1x", &SidebarPinView::image_path_1x),
        wire::field("image_path_2x", &SidebarPinView::image_path_2x));
}

// The pins whose item can be shown (a playlist always; an album or artist only
// while one of its tracks is available), ordered by pinning time, then pin id. The
// profile pool must have "app.db" attached as `app`. Blocking.
tl::expected<std::vector<SidebarPinRow>, DatabaseError> query_rows(db::Pool& profile_pool);

// Turns a row into its entry; a kind other than exactly "album", "artist" or
// "playlist" gives none. The picture comes from the profile's artwork (path given
// whether or not the file exists) or else from the artist's metadata picture (only
// an existing file); thumbnails only when their files exist. Touches the disk.
std::optional<SidebarPinView> pin_record(const SidebarPinRow& row, const std::filesystem::path& artwork_dir,
                                          const std::filesystem::path& metadata_artwork_dir);

}  // namespace larkspin::sidebar_pins
