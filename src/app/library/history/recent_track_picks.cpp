#include "app/library/history/recent_track_picks.hpp"

#include <algorithm>
#include <utility>

namespace larkspin::library::history {

bool RecentTrackPicker::full() const {
    return limit_ >= 0 && picks_.size() >= static_cast<std::uint64_t>(limit_);
}

bool RecentTrackPicker::add(std::int64_t track_id, std::int64_t played_at) {
    // A full list still takes plays on the instant of its last pick: one of them
    // may be a lower track id that sorts before that pick.
    if (full() && (picks_.empty() || played_at != picks_.back().played_at)) return false;
    if (seen_.insert(track_id).second) picks_.push_back(RecentTrackPick{track_id, played_at});
    return true;
}

std::vector<RecentTrackPick> RecentTrackPicker::finish() && {
    std::sort(picks_.begin(), picks_.end(), [](const RecentTrackPick& a, const RecentTrackPick& b) {
        return a.played_at != b.played_at ? a.played_at > b.played_at : a.track_id < b.track_id;
    });
    if (limit_ >= 0 && picks_.size() > static_cast<std::uint64_t>(limit_))
        picks_.resize(static_cast<std::size_t>(limit_));
    return std::move(picks_);
}

}  // namespace larkspin::library::history
