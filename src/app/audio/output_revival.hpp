#pragma once
// Sound for a program that started without any: when no output opened at the
// start, no decoder runs and every command to it fails with the closed channel.
// The revival opens the output later, on the next command that asks for sound and
// on a retry schedule of its own, then starts the decoder on the reopened channel
// with the profile's sound settings put back (those set meanwhile were refused).
// Built once at start-up and kept in the managed state for the run.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/audio/engine/channel.hpp"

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
    // Starts the decoder on `receiver`; false when it could not.
    using DecoderStarter = std::function<bool(CommandReceiver receiver)>;
    // Puts the active profile's stored sound settings into the engine; may be empty.
    using SettingsReload = std::function<void()>;

    OutputRevival(std::weak_ptr<AudioEngine> engine, std::weak_ptr<EngineOutput> output, DecoderStarter start_decoder,
                  SettingsReload reload_settings);

    // Success when an output is open and a decoder runs, after opening the output
    // and starting the decoder where either is missing; otherwise why there is
    // still no sound (the output's open error, such as no sound server reached).
    // One caller at a time; blocks while the output opens. Never on an output's
    // own thread.
    tl::expected<void, CoreError> revive();

    // Calls revive() on `tasks` (thread "ls-output-retry") at the times of
    // `schedule` until it succeeds, the revival is gone or the group stops.
    static void retry_on(const std::shared_ptr<OutputRevival>& self, base::ThreadGroup& tasks,
                         RetrySchedule schedule = {});

private:
    tl::expected<void, CoreError> start_late_decoder(AudioEngine& engine, EngineOutput& output);

    std::weak_ptr<AudioEngine> engine_;
    std::weak_ptr<EngineOutput> output_;
    DecoderStarter start_decoder_;
    SettingsReload reload_settings_;
    std::mutex lock_;
};

}  // namespace larkspin::audio
