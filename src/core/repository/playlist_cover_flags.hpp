#pragma once
// The flags the automatic-cover code reads before it regenerates or replaces a
// playlist's cover.
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {

struct PlaylistCoverFlags {
    bool is_smart = false;
    std::optional<std::string> smart_rules;
    bool cover_is_auto = false;
    bool operator==(const PlaylistCoverFlags&) const = default;

    // Reads "is_smart", "smart_rules" and "cover_is_auto" by name, in that order;
    // the first missing or mistyped column fails with the decoding error.
    static tl::expected<PlaylistCoverFlags, DatabaseError> from_row(const db::SqliteStatement& row);
};

constexpr auto describe(wire::Tag<PlaylistCoverFlags>) {
    return wire::record<PlaylistCoverFlags>("PlaylistCoverFlags",
                                            wire::field("is_smart", &PlaylistCoverFlags::is_smart),
                                            wire::field("smart_rules", &PlaylistCoverFlags::smart_rules),
                                            wire::field("cover_is_auto", &PlaylistCoverFlags::cover_is_auto));
}

namespace repository {

// The playlist's flags; none when there is no such playlist.
tl::expected<std::optional<PlaylistCoverFlags>, DatabaseError> playlist_cover_flags(db::SqliteConnection& conn,
                                                                                    std::int64_t playlist_id);

}  // namespace repository

}  // namespace larkspin
