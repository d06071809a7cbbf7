#pragma once
// Decides, for each error a shared-mode stream reports, whether to just log it
// (first), drop the stream and rebuild (act), or stay quiet, so that a device that
// keeps failing is rebuilt without a rebuild on every single error. One gate per
// open stream, used by the thread that delivers the stream's errors.
#include <chrono>
#include <cstdint>
#include <optional>

namespace larkspin::audio {

class StreamErrorGate {
public:
    using Clock = std::chrono::steady_clock;

    enum class Answer : std::uint8_t { First, Act, Quiet };

    struct Verdict {
        Answer answer = Answer::Quiet;
        bool accepted_at_once = false;  // the first error, urgent, acted on at once
        std::uint32_t total = 0;        // every error seen, this one included

        friend bool operator==(const Verdict&, const Verdict&) = default;
    };

    static constexpr auto kBurstWindow = std::chrono::seconds(1);
    static constexpr std::uint32_t kBurstThreshold = 50;
    static constexpr auto kCoolDown = std::chrono::seconds(3);

    // One error at `now`; `urgent` for the error kind the handler routes here.
    Verdict observe(Clock::time_point now, bool urgent) noexcept;

    // For a handler that also rebuilds for reasons of its own (an underrun burst):
    // those rebuilds share this gate's cool-down, so two causes never rebuild the
    // same stream twice within it.
    bool cooled_down(Clock::time_point now) const noexcept;
    void accept(Clock::time_point now) noexcept { last_accepted_ = now; }

private:
    std::optional<Clock::time_point> last_accepted_;
    std::optional<Clock::time_point> burst_start_;
    std::uint32_t burst_count_ = 0;
    std::uint32_t total_count_ = 0;
    bool initialised_ = false;
    bool armed_ = false;
};

}  // namespace larkspin::audio
