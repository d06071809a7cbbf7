#include "app/library/tracks/pause_for_rewrite.hpp"

#include <algorithm>
#include <chrono>

#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"

namespace larkspin::library {

namespace {

// The longest wait for the decoder to let go of the file before its tags are
// rewritten; it answers a Pause within one decoding step. The rewrite waits for
// that answer rather than for a fixed 100 ms: a decoder busy for longer would
// still be reading the file while it is rewritten in place, and an idle one
// need not be waited for at all.
constexpr std::chrono::milliseconds kRewriteReleaseWait{1000};

void pause_and_wait(audio::AudioEngine& engine, std::int64_t track_id, std::string_view log_target) {
    auto& release = engine.state().file_release;
    const std::uint64_t mark = release.mark();
    // A decoder that is gone (or never ran) cannot hold the file either.
    if (!engine.send(audio::AudioCmd{audio::AudioCmd::Pause{}}) || !engine.decoder_running()) return;
    if (!release.wait_after(mark, kRewriteReleaseWait))
        log::warn(log_target, "the decoder did not let go of the file in time; rewriting it anyway",
                  {{"track_id", track_id}});
}

}  // namespace

bool pause_if_loaded(audio::AudioEngine* engine, std::int64_t track_id, std::string_view log_target) {
    if (!engine || engine->current_track_id() != track_id) return false;
    pause_and_wait(*engine, track_id, log_target);
    return true;
}

bool pause_if_any_loaded(audio::AudioEngine* engine, std::span<const std::int64_t> track_ids,
                         std::string_view log_target) {
    const std::int64_t loaded = engine ? engine->current_track_id() : 0;
    if (loaded < 1 || std::ranges::find(track_ids, loaded) == track_ids.end()) return false;
    pause_and_wait(*engine, loaded, log_target);
    return true;
}

}  // namespace larkspin::library
