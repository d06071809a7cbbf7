/*
 * Matches the interface's two texts against fixed names and returns enum values. Text that matches
 * nothing is no error: it becomes an absent direction or the default order, which the code
 * building the statement then settles.
 */
#include "app/library/tracks/track_sort.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "core/base/strings.hpp"

namespace larkspin::library::browse {

namespace {

constexpr std::array<std::pair<std::string_view, TrackOrder>, 7> kTrackSortKeys{{
    {"title", TrackOrder::Title},
    {"artist", TrackOrder::Artist},
    {"album", TrackOrder::Album},
    {"duration_ms", TrackOrder::Duration},
    {"year", TrackOrder::Year},
    {"added_at", TrackOrder::AddedAt},
    {"rating", TrackOrder::Rating},
}};

}  // namespace

std::optional<SortDirection> parse_direction(const std::optional<std::string>& direction) {
    if (!direction) return std::nullopt;
    // Folds A to Z only: letters outside ASCII are compared as they are.
    if (base::equals_lower_ascii(*direction, "asc")) return SortDirection::Asc;
    if (base::equals_lower_ascii(*direction, "desc")) return SortDirection::Desc;
    return std::nullopt;
}

TrackSort parse_track_sort(const std::optional<std::string>& order_by, const std::optional<std::string>& direction) {
    if (order_by) {
        for (const auto& [key, order] : kTrackSortKeys)
            if (*order_by == key) return TrackSort{order, parse_direction(direction)};
    }
    // A direction is dropped along with an unknown key, even a valid one: "codec" with "desc"
    // gives the default order and no direction.
    return TrackSort{TrackOrder::Default, std::nullopt};
}

}  // namespace larkspin::library::browse
