/*
 * Opens the audio output late, for a player whose start found none. One method makes a single
 * attempt under a lock, the other repeats it on a background thread with growing waits. Engine and
 * output are held weakly between attempts, so the revival does not extend their lives.
 */
#include "app/audio/output_revival.hpp"

#include <algorithm>
#include <utility>

#include "app/audio/engine_output.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/engine/mode_notice.hpp"
#include "core/base/thread_group.hpp"
#include "core/logging/log.hpp"

namespace larkspin::audio {

OutputRevival::OutputRevival(std::weak_ptr<AudioEngine> engine, std::weak_ptr<EngineOutput> output)
    : engine_(std::move(engine)), output_(std::move(output)) {}

tl::expected<void, CoreError> OutputRevival::revive() {
    const auto engine = engine_.lock();
    const auto output = output_.lock();
    if (!engine || !output || !output->slot)
        return tl::unexpected(CoreError(CoreError::Audio{"the audio output has been shut down"}));
    // Makes the check and the opening one step: a second caller waits here, then sees has_output()
    // and returns success without opening again.
    std::lock_guard lock(lock_);
    if (!engine->decoder_running() || output->slot->has_output()) return {};
    if (auto opened = output->slot->open_initial(output::OutputSwitch::Opening::LateStart); !opened) {
        log::debug(AudioEngine::kLogTarget, "audio output still cannot be opened",
                   {{"err", opened.error().to_string()}});
        return tl::unexpected(std::move(opened.error()));
    }
    log::info(AudioEngine::kLogTarget, "audio output opened after the start; playback is available",
              {{"mode", audio_mode_text(output->slot->audio_mode())}});
    return {};
}

void OutputRevival::retry_on(const std::shared_ptr<OutputRevival>& self, base::ThreadGroup& tasks,
                             RetrySchedule schedule) {
    const std::weak_ptr<OutputRevival> weak = self;
    auto started = tasks.start("ls-output-retry", [weak, schedule](std::stop_token stop) {
        auto delay = schedule.first;
        // The wait comes before the attempt. With the default schedule the waits are 500, 1000,
        // 2000, 4000 and then 8000 ms each time.
        while (base::ThreadGroup::pause_unless_stopped(stop, delay)) {
            // This strong reference is dropped at the end of each turn, before the next wait.
            const auto revival = weak.lock();
            if (!revival || revival->revive()) return;
            delay = std::min(delay * 2, schedule.longest);
        }
    });
    if (!started)
        log::warn(AudioEngine::kLogTarget, "audio output retry not started; the next play tries again",
                  {{"err", started.error()}});
}

}  // namespace larkspin::audio
