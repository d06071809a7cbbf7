#pragma once
// Taking apart an artist whose name joins several names with commas ("Alice,
// Bob", as a scan makes it from one artist field naming several performers): one
// artist per part, every credit of the combined artist moved onto them, its
// primary-artist tracks pointed at the first, and the combined row deleted when
// nothing refers to it any more. All in one write transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::library::artist_split {

struct SplitArtistEntry {
    std::int64_t id = 0;
    std::string name;

    bool operator==(const SplitArtistEntry&) const = default;
};

struct SplitArtistResult {
    std::vector<SplitArtistEntry> artists;  // in the order of their first name part
    std::uint64_t tracks_relinked = 0;    // distinct tracks that credited the combined artist
    bool phantom_deleted = false;         // the combined artist's row was deleted

    bool operator==(const SplitArtistResult&) const = default;
};

constexpr auto describe(wire::Tag<SplitArtistEntry>) {
    using T = SplitArtistEntry;
    return wire::record<T>("SplitArtistEntry", wire::field("id", &T::id), wire::field("name", &T::name));
}

constexpr auto describe(wire::Tag<SplitArtistResult>) {
    using T = SplitArtistResult;
    return wire::record<T>("SplitArtistResult", wire::field("artists", &T::artists),
                           wire::field("tracks_relinked", &T::tracks_relinked),
                           wire::field("phantom_deleted", &T::phantom_deleted));
}

// The pieces of `name` between the commas "," "，" "、" "､", each trimmed of
// Unicode white space; empty pieces dropped, order kept. Pure.
std::vector<std::string> split_name(std::string_view name);

// Splits artist `artist_id` of the active profile (refused when
// `expected_profile_id` is given and is no longer the active one). After the
// commit emits "library:rescanned" and then "player:queue-changed" through `app`
// (when given). Blocking.
tl::expected<SplitArtistResult, AppError> split_artist(const AppState& state, const framework::AppHandle* app,
                                                       std::int64_t artist_id,
                                                       std::optional<std::int64_t> expected_profile_id);

}  // namespace larkspin::library::artist_split
