/*
 * Gathers files from launches close together into one batch and plays it, or takes over a playback
 * described by a hand-over file. OpenedFiles runs on the launching thread: it draws the intent and
 * spawns a job. The job blocks while wait_for_player polls for the engine and a profile. For
 * files, PendingFiles is the state shared between the launches that add and the one job that
 * takes; its answer from add decides who spawns that job.
 */
#include "app/external_playback/opened_batch.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "app/external_playback/handoff.hpp"
#include "app/external_playback/log_target.hpp"
#include "app/external_playback/play_paths.hpp"
#include "app/external_playback/take_over.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/playback_state.hpp"
#include "core/base/clock.hpp"
#include "core/logging/log.hpp"
#include "core/unicode/case_map.hpp"

namespace larkspin::external_playback::launch_args {
namespace {

constexpr std::string_view kBatchPlayFailed = "could not play the files Larkspin was opened with";
constexpr std::string_view kBatchPlayerAbsent =
    "the player never came up; not playing the files Larkspin was opened with";
constexpr std::string_view kHandoffReadUnfinished = "reading the playback handed over did not finish";
constexpr std::string_view kHandoffReadFailed = "could not read the playback handed over";
constexpr std::string_view kHandoffPlayerAbsent =
    "the player never came up; not taking over the playback handed over";
constexpr std::string_view kHandoffTakeOverFailed = "could not take over the playback handed over";

// Full Unicode lower-casing, locale-neutral; bytes that are not UTF-8 read as U+FFFD.
std::string batch_sort_key(const std::filesystem::path& file) { return unicode::to_lower(file.string()); }

bool player_profile_open(const Services& services) {
    // An unset profile_pool counts as no open profile.
    return services.profile_pool && services.profile_pool().has_value();
}

}  // namespace

PlayerUp wait_for_player(const Services& services, std::optional<std::uint64_t> intent, const PlayerWait& wait) {
    PlayerUp up{false, intent};
    for (int attempt = 0; attempt < wait.attempts; ++attempt) {
        // No sleep comes before the first attempt, so 150 attempts at 100 ms wait 14.9 s at most
        // between them.
        if (attempt > 0) clock::sleep_for(wait.interval);
        if (!services.engine) continue;
        // Drawn once and then kept through the remaining attempts, so waiting on for a profile
        // does not make this request newer than what the user started meanwhile.
        if (!up.intent) up.intent = services.engine->state().new_intent();
        up.came_up = true;
        if (player_profile_open(services)) return up;
    }
    return up;
}

bool PendingFiles::add(const std::vector<std::filesystem::path>& paths) {
    if (paths.empty()) return false;
    std::lock_guard lock(mutex_);
    last_addition_ = std::chrono::steady_clock::now();
    // Every path of every hand-over, repeats too: a file opened twice plays twice.
    if (batch_) {
        batch_->files.insert(batch_->files.end(), paths.begin(), paths.end());
        ++batch_->launches;
        return false;
    }
    batch_.emplace();
    batch_->files = paths;
    batch_->launches = 1;
    return true;
}

std::optional<std::chrono::steady_clock::duration> PendingFiles::quiet_for(
    std::chrono::steady_clock::time_point now) const {
    std::lock_guard lock(mutex_);
    if (!batch_) return std::nullopt;
    // The caller reads its clock before the lock is taken, so a hand-over arriving in between can
    // make this negative; the settling loop then simply sees a batch that is not quiet yet.
    return now - last_addition_;
}

std::optional<OpenedBatch> PendingFiles::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(batch_, std::nullopt);
}

std::vector<std::filesystem::path> order_batch(OpenedBatch batch) {
    if (batch.launches <= 1 || batch.files.size() <= 1) return std::move(batch.files);
    std::vector<std::pair<std::string, std::filesystem::path>> keyed;
    keyed.reserve(batch.files.size());
    // The key is complete before the path is moved into the pair, since std::move alone moves
    // nothing. Keys are made once per file instead of at each comparison; "/m/a.flac" sorts before
    // "/m/B.flac".
    for (auto& file : batch.files) keyed.emplace_back(batch_sort_key(file), std::move(file));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::filesystem::path> ordered;
    ordered.reserve(keyed.size());
    for (auto& entry : keyed) ordered.push_back(std::move(entry.second));
    return ordered;
}

OpenedFiles::OpenedFiles(std::shared_ptr<const Services> services, Spawn spawn, PlayerWait wait)
    : services_(std::move(services)), spawn_(std::move(spawn)), wait_(wait) {}

std::optional<std::uint64_t> OpenedFiles::early_intent() const {
    // Drawn at the launch, so that anything the user starts while the task waits
    // for the player or for the batch to settle overtakes it.
    if (!services_->engine) return std::nullopt;
    return services_->engine->state().new_intent();
}

void OpenedFiles::queue_files(const std::vector<std::filesystem::path>& paths) {
    if (!pending_->add(paths)) return;
    // The job holds shared ownership of the services and the batch, so it does not depend on this
    // object's lifetime. The intent is drawn here, as the capture is built, not when the job gets
    // to run.
    spawn_([services = services_, pending = pending_, intent = early_intent(), wait = wait_] {
        play_opened_files(*services, *pending, intent, wait);
    });
}

void OpenedFiles::spawn_take_over(std::filesystem::path path) {
    spawn_([services = services_, path = std::move(path), intent = early_intent(), wait = wait_] {
        take_over_handoff(*services, path, intent, wait);
    });
}

void play_opened_files(const Services& services, PendingFiles& pending, std::optional<std::uint64_t> intent,
                       const PlayerWait& wait) {
    using Clock = std::chrono::steady_clock;
    const PlayerUp up = wait_for_player(services, intent, wait);
    const Clock::time_point waited = Clock::now();
    for (;;) {
        const Clock::time_point now = Clock::now();
        // If the last hand-over came 150 ms ago, the loop sleeps 250 ms and looks again. Rounding
        // up avoids waking a fraction early and spinning on zero-length sleeps. The settle limit
        // is checked only between sleeps, so the wait can run somewhat past it.
        const Clock::duration quiet = pending.quiet_for(now).value_or(kBatchQuietTime);
        if (quiet >= kBatchQuietTime || now - waited > kBatchSettleLimit) break;
        clock::sleep_for(std::chrono::ceil<std::chrono::milliseconds>(kBatchQuietTime - quiet));
    }
    // The batch is taken even when the player never came up. Left in place, it would make add
    // answer false for later hand-overs, and no new job would start for them.
    auto batch = pending.take();
    if (!batch) return;
    auto files = order_batch(std::move(*batch));
    if (!up.came_up || !up.intent) {
        log::warn(kLaunchArgsLogTarget, kBatchPlayerAbsent);
        return;
    }
    if (auto played = start_files(services, std::move(files), *up.intent); !played)
        log::warn(kLaunchArgsLogTarget, kBatchPlayFailed, {{"err", played.error().to_string()}});
}

void take_over_handoff(const Services& services, const std::filesystem::path& path,
                       std::optional<std::uint64_t> intent, const PlayerWait& wait) {
    tl::expected<Handoff, HandoffError> handoff = tl::unexpected(HandoffError{});
    try {
        // Read before the wait for the player, so a temporary file is removed even if the player
        // never appears. The error value above is only a placeholder until this assignment.
        handoff = Handoff::read(path);
    } catch (const std::exception& failure) {
        log::warn(kLaunchArgsLogTarget, kHandoffReadUnfinished, {{"err", failure.what()}});
        return;
    }
    if (!handoff) {
        log::warn(kLaunchArgsLogTarget, kHandoffReadFailed, {{"err", handoff.error().text()}});
        return;
    }
    const PlayerUp up = wait_for_player(services, intent, wait);
    if (!up.came_up || !up.intent) {
        log::warn(kLaunchArgsLogTarget, kHandoffPlayerAbsent);
        return;
    }
    if (auto taken = take_over(services, *handoff, *up.intent); !taken)
        log::warn(kLaunchArgsLogTarget, kHandoffTakeOverFailed, {{"err", taken.error().to_string()}});
}

}  // namespace larkspin::external_playback::launch_args
