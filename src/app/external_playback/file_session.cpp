/*
 * Plays a list of outside files through the audio engine, keeping the file queue and the engine in
 * step. Starting, stepping and jumping take the engine's action lock, commit their intent, change
 * the queue and then load the current file through play_current, which relies on that lock and
 * intent. A request whose commit is refused leaves the queue as it was. After a failed load the
 * session is ended only if it is still in place, because others may drop or replace it without
 * this lock.
 */
#include "app/external_playback/file_session.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "app/audio/sources/outside_file.hpp"
#include "app/external_playback/files.hpp"
#include "core/audio/playback_state.hpp"
#include "app/external_playback/log_target.hpp"
#include "app/queue/detached/step_rule.hpp"
#include "app/queue/store.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"

namespace larkspin::external_playback {
namespace {

constexpr std::string_view kSessionSupersededBeforeStart =
    "file session superseded before it started; not installing it";
constexpr std::string_view kSessionSupersededWhileStarting = "file session superseded while starting; rolled it back";
constexpr std::string_view kStepFailedAfterDrop = "file step failed after its session was dropped";
constexpr std::string_view kJumpFailedAfterDrop = "file jump failed after its session was dropped";

// A Stop that cannot be sent means the decoder is gone; nothing is left to stop.
void session_send_stop(audio::AudioEngine& engine) { (void)engine.send(audio::AudioCmd::Stop{}); }

// Without a pool or a lease the mode reads as Off, so a session can still be stepped when the
// profile is unavailable.
queue::RepeatMode session_repeat_mode(const Services& services) {
    if (!services.profile_pool) return queue::RepeatMode::Off;
    auto leased = services.profile_pool();
    if (!leased) return queue::RepeatMode::Off;
    return queue::load_repeat_mode(**leased);
}

// After a failed play of a step or jump: a session still in place is stopped and
// cleared and the failure answered; one dropped meanwhile (a newer request or a
// profile switch) leaves the player to whoever dropped it.
tl::expected<bool, AppError> session_settle_failure(const Services& services, AppError failure,
                                                    std::string_view dropped_message) {
    // The session must be checked before Stop is sent: once it has been dropped, a Stop could
    // silence what the newer owner has started.
    if (services.files->is_active()) {
        session_send_stop(*services.engine);
        services.files->clear();
        return tl::unexpected(std::move(failure));
    }
    log::debug(kLogTarget, dropped_message, {{"err", failure.to_string()}});
    return false;
}

}  // namespace

tl::expected<void, AppError> start_file_session(const Services& services, std::vector<std::filesystem::path> files,
                                                std::size_t start_index, std::uint64_t start_ms,
                                                std::uint64_t intent) {
    // With 3 files a start index of 7 becomes 2. The empty list is handled apart because size() -
    // 1 would wrap around.
    const std::size_t index = files.empty() ? 0 : std::min(start_index, files.size() - 1);
    audio::AudioEngine& engine = *services.engine;
    // Held until the function returns, so the commit, the install and the load are not interleaved
    // with another holder of the lock.
    const auto action = engine.action_lock();
    // Commits before the other queues are cleared, so an overtaken start leaves them untouched.
    if (!engine.state().commit_intent(intent)) {
        log::debug(kLogTarget, kSessionSupersededBeforeStart);
        return {};
    }
    if (services.clear_other_queues) services.clear_other_queues();
    // The generation names this installation. Ending by it later spares a session that another
    // request has installed meanwhile.
    const std::uint64_t generation = services.files->install(std::move(files), index);

    if (auto played = play_current(services, start_ms, intent); !played) {
        session_send_stop(engine);
        services.files->end_if_generation(generation);
        return played;
    }
    // A newer request that claimed without waiting for the action lock owns the
    // player now; only this request's own installation is taken back.
    if (engine.state().overtaken(intent) && services.files->end_if_generation(generation))
        log::debug(kLogTarget, kSessionSupersededWhileStarting);
    return {};
}

tl::expected<void, AppError> play_current(const Services& services, std::uint64_t start_ms,
                                               std::uint64_t intent) {
    // No current file, as after installing an empty list, counts as success and sends nothing.
    const auto file = services.files->current();
    if (!file) return {};
    ExternalFileInfo description;
    // Probing reports an unreadable file by throwing; it is turned into an error value here so
    // that callers can settle the session.
    try {
        description = probe_file(*file, services.artwork_folder);
    } catch (const std::exception& failure) {
        return tl::unexpected(AppError::other("reading " + file->string() + ": " + failure.what()));
    }
    audio::LoadInfo info;
    info.title = std::move(description.title);
    info.artist = std::move(description.artist);
    info.artwork_url = std::move(description.cover_path);
    // Taken anew for each load, so the same file played twice gets two ids.
    info.track_id = services.track_ids->next_synthetic_track_id();
    info.duration_ms = description.duration_ms;
    info.start_ms = start_ms;
    info.gain = description.gain;
    auto load = audio::outside_file_load(*file, std::move(info), intent);
    if (auto sent = services.engine->send(std::move(load)); !sent) return tl::unexpected(AppError(sent.error()));
    return {};
}

tl::expected<bool, AppError> step(const Services& services, std::uint64_t intent, queue::StepDirection direction) {
    // Read before the action lock is taken, so the lock is not held during the database read.
    const queue::RepeatMode repeat = session_repeat_mode(services);
    audio::AudioEngine& engine = *services.engine;
    const auto action = engine.action_lock();
    if (!services.files->is_active()) return false;
    if (!engine.state().commit_intent(intent)) return false;
    // No next position means the session is over: the engine is stopped and nothing is loaded.
    if (!services.files->step(direction, repeat)) {
        session_send_stop(engine);
        return false;
    }
    auto played = play_current(services, 0, intent);
    if (played) return true;
    return session_settle_failure(services, std::move(played.error()), kStepFailedAfterDrop);
}

bool can_step(const Services& services, queue::StepDirection direction) {
    // Index and size come from one snapshot, so they belong together even if the session changes
    // meanwhile.
    const auto session = services.files->snapshot();
    if (!session || session->items.empty()) return false;
    const auto next =
        queue::detached::step_position(session->index, session->items.size(), direction, session_repeat_mode(services));
    // In a session of one file a step that wraps lands on index 0 again, which answers false.
    return next && *next != session->index;
}

tl::expected<void, AppError> jump(const Services& services, std::size_t index) {
    audio::AudioEngine& engine = *services.engine;
    // Claimed before waiting for the lock, so a request made during the wait is the newer one and
    // the commit below can refuse this jump.
    const std::uint64_t intent = engine.state().new_intent();
    const auto action = engine.action_lock();
    if (!services.files->is_active()) return {};
    if (!engine.state().commit_intent(intent)) return {};
    if (!services.files->jump_to(index)) return {};
    auto played = play_current(services, 0, intent);
    if (played) return {};
    // A false answer means the session was dropped meanwhile and counts as success; only a failure
    // of a session still in place is passed on.
    auto settled = session_settle_failure(services, std::move(played.error()), kJumpFailedAfterDrop);
    if (!settled) return tl::unexpected(std::move(settled.error()));
    return {};
}

}  // namespace larkspin::external_playback
