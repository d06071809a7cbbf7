/*
 * Turns a parsed position or range into a half-open span clipped to the queue's length, or into
 * nothing.
 */
#include "app/mpd/commands/range_rule.hpp"

#include <algorithm>
#include <limits>

namespace larkspin::mpd::commands {

std::optional<QueueSpan> resolve_range(const MpdRange& range, std::int64_t count) {
    const std::int64_t first = range.start;
    std::int64_t end = count;
    switch (range.kind) {
        case MpdRange::Kind::Single:
            end = range.start == std::numeric_limits<std::uint32_t>::max() ? range.start : first + 1;
            break;
        case MpdRange::Kind::Range: end = range.end; break;
        case MpdRange::Kind::From: end = count; break;
    }
    // With 5 entries, 3:9 gives 3 to 5, while 5:9 and 2:2 give nothing.
    if (first >= count || first >= end) return std::nullopt;
    return QueueSpan{first, std::min(end, count)};
}

}  // namespace larkspin::mpd::commands
