#pragma once
// Counts events that come in bursts (connections refused, connections pushed
// out) so that each burst is written to the log once, not once per event.
#include <chrono>
#include <cstdint>
#include <optional>

namespace larkspin::runtime {

class BurstCount {
public:
    // Events closer together than this belong to one burst.
    static constexpr std::chrono::seconds kGap{10};

    // Counts one event at `now`; when it opens a new burst, the number of events
    // of the previous one (0 for the first burst), to be logged with it.
    std::optional<std::uint64_t> note(std::chrono::steady_clock::time_point now) {
        const bool fresh = count_ == 0 || now - last_ > kGap;
        const std::uint64_t before = count_;
        if (fresh) count_ = 0;
        ++count_;
        last_ = now;
        if (!fresh) return std::nullopt;
        return before;
    }

private:
    std::chrono::steady_clock::time_point last_{};
    std::uint64_t count_ = 0;
};

}  // namespace larkspin::runtime
