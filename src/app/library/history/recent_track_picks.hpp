#pragma once
// Which tracks the recently played list shows, chosen from counted plays read
// newest first: each track once, at its latest play, until the list is full.
// Reading stops there instead of grouping every play of the history.
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace larkspin::library::history {

struct RecentTrackPick {
    std::int64_t track_id = 0;
    std::int64_t played_at = 0;
    bool operator==(const RecentTrackPick&) const = default;
};

// Plays must be fed in non-increasing played_at order. Tracks whose latest plays
// fall on the same instant come lowest track id first, and the list keeps the
// lowest ids when it is cut inside such a tie: the order the list has always had.
class RecentTrackPicker {
public:
    explicit RecentTrackPicker(std::int64_t limit) : limit_(limit) {}  // negative: no limit

    // False once no later (older or equal) play can change the list; the play is
    // then ignored and reading can stop.
    bool add(std::int64_t track_id, std::int64_t played_at);

    // The picks, most recent first.
    std::vector<RecentTrackPick> finish() &&;

private:
    bool full() const;

    std::int64_t limit_;
    std::vector<RecentTrackPick> picks_;
    std::unordered_set<std::int64_t> seen_;
};

}  // namespace larkspin::library::history
