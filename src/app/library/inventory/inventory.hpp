#pragma once
// The library inventory: how many tracks each housekeeping issue holds, and the
// tracks of one issue in the library track-list form. Read only; blocking.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/inventory/phantom_artists.hpp"
#include "app/library/tracks/library_track_row.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::db {
class Pool;
}

namespace larkspin::library::inventory {

struct InventoryCount {
    std::string key;
    std::int64_t count = 0;
    bool operator==(const InventoryCount&) const = default;
};

constexpr auto describe(wire::Tag<InventoryCount>) {
    using T = InventoryCount;
    return wire::record<T>("InventoryCount", wire::field("key", &T::key), wire::field("count", &T::count));
}

// For "probable_duplicate" and "album_missing_tracks", the affected track ids in
// ascending order; none for every other key.
tl::expected<std::optional<std::vector<std::int64_t>>, DatabaseError> computed_issue_ids(db::Pool& pool,
                                                                                         std::string_view key);

// One count per category, in category order.
tl::expected<std::vector<InventoryCount>, AppError> inventory_summary(const AppState& state);

// Every track of one category (phantom artists are not tracks and are refused).
tl::expected<LibraryTrackPage, AppError> inventory_tracks(const AppState& state, const std::string& category,
                                                          const std::optional<std::string>& order_by,
                                                          const std::optional<std::string>& direction);

// The phantom artists of the active profile, which must be `expected_profile_id`
// when one is given.
tl::expected<std::vector<PhantomArtist>, AppError> inventory_phantom_artists(
    const AppState& state, std::optional<std::int64_t> expected_profile_id);

}  // namespace larkspin::library::inventory
