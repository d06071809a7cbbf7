#pragma once
// Sound for a program that started without any: when no output opened at the
// start, the decoder runs all the same and takes the settings, pauses and seeks
// sent meanwhile, but a play has nothing to play into. The revival opens the
// output later, on the next command that asks for sound and on a retry schedule
// of its own, and hands its ring to the running decoder.
// Built once at start-up and kept in the managed state for the run.
#include <chrono>
#include <memory>
#include <mutex>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::base {
class ThreadGroup;
}

namespace larkspin::audio {
class AudioEngine;
struct EngineOutput;

// When the retry looks for a sound server again: `first` after the failed start,
// then twice as long each time up to `longest`. An attempt without a server is
// one refused connection, so the longest wait is short enough that a server
// started by hand is heard from within seconds.
struct RetrySchedule {
    std::chrono::milliseconds first{500};
    std::chrono::milliseconds longest{8000};
};

class OutputRevival {
public:
    OutputRevival(std::weak_ptr<AudioEngine> engine, std::weak_ptr<EngineOutput> output);

    // Success when an output is open, after opening it where none is; otherwise
    // why there is still no sound (the output's open error, such as no sound
    // server reached). Success too, without opening anything, when no decoder
    // runs (it stopped for good, or the exit has begun): nothing would feed the
    // output, and the command then meets the closed channel. One caller at a
    // time; blocks while the output opens. Never on an output's own thread.
    tl::expected<void, CoreError> revive();

    // Calls revive() on `tasks` (thread "ls-output-retry") at the times of
    // `schedule` until it succeeds, the revival is gone or the group stops.
    static void retry_on(const std::shared_ptr<OutputRevival>& self, base::ThreadGroup& tasks,
                         RetrySchedule schedule = {});

private:
    std::weak_ptr<AudioEngine> engine_;
    std::weak_ptr<EngineOutput> output_;
    std::mutex lock_;
};

}  // namespace larkspin::audio
