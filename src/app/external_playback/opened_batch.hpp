#pragma once
// Files handed to the program from outside (at start or by a second launch),
// gathered into one batch: a file manager that opens several files at once starts
// the program once per file, a few milliseconds apart, and those files should
// play as one queue instead of each hand-over replacing the one before. A launch
// may instead hand over a playback in progress (a hand-over file); that is taken
// over on its own.
//
// Both tasks wait for the player first: a launch can arrive while start-up is
// still building it, or while no profile is open yet.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/external_playback/services.hpp"

namespace larkspin::external_playback::launch_args {

// A batch is played once no hand-over has joined it for this long...
inline constexpr std::chrono::milliseconds kBatchQuietTime{400};
// ...or once the batch task has waited this long after the player came up,
// whatever still arrives.
inline constexpr std::chrono::seconds kBatchSettleLimit{2};

// How long a launch task looks for the player and an open profile: about 15 s.
struct PlayerWait {
    int attempts = 150;
    std::chrono::milliseconds interval{100};
};

struct PlayerUp {
    bool came_up = false;                 // the engine was there at some attempt
    std::optional<std::uint64_t> intent;  // drawn at the first attempt that found the engine
};

// Looks for the engine and an open profile, up to `wait.attempts` times. Draws the
// playback intent (when `intent` has none) as soon as the engine is there, and
// answers at once when a profile is open too; after the last attempt it answers
// whether the engine was ever seen, so files still play without a profile.
// Blocking (sleeps between attempts).
PlayerUp wait_for_player(const Services& services, std::optional<std::uint64_t> intent, const PlayerWait& wait);

struct OpenedBatch {
    std::vector<std::filesystem::path> files;  // arrival order, repeats kept
    std::uint64_t launches = 0;                // hand-overs gathered
};

// The one pending batch of the process, behind its lock. Any thread.
class PendingFiles {
public:
    // Appends every path of one hand-over, one already in the batch included;
    // answers true when this opened a new batch, whose task the caller then
    // starts. Empty paths change nothing.
    bool add(const std::vector<std::filesystem::path>& paths);
    // How long no hand-over has joined the pending batch; none without one.
    std::optional<std::chrono::steady_clock::duration> quiet_for(std::chrono::steady_clock::time_point now) const;
    // Takes the whole batch out, so the next hand-over opens a new one.
    std::optional<OpenedBatch> take();

private:
    mutable std::mutex mutex_;
    std::optional<OpenedBatch> batch_;                // under mutex_
    std::chrono::steady_clock::time_point last_addition_;  // under mutex_
};

// The play order of a batch: one hand-over keeps its own order; several are
// sorted by the lower-cased text of each whole path (byte order, ties kept in
// arrival order), since their arrival order is an accident of timing.
std::vector<std::filesystem::path> order_batch(OpenedBatch batch);

// The pending batch and the start of the launch tasks. One instance, owned by
// start-up and registered as managed state; any thread.
class OpenedFiles {
public:
    // Starts a job on the runtime's pool for blocking work.
    using Spawn = std::function<void(std::function<void()>)>;

    OpenedFiles(std::shared_ptr<const Services> services, Spawn spawn, PlayerWait wait = {});

    // Adds one hand-over's paths to the pending batch; the hand-over that opens a
    // batch takes a playback intent at once (when the engine exists) and starts
    // the one task that will play it. Returns at once.
    void queue_files(const std::vector<std::filesystem::path>& paths);

    // Starts the task that reads the hand-over file at `path` and takes its
    // playback over, with a playback intent taken now. Returns at once.
    void spawn_take_over(std::filesystem::path path);

    const PendingFiles& pending() const { return *pending_; }

private:
    std::optional<std::uint64_t> early_intent() const;

    std::shared_ptr<const Services> services_;
    Spawn spawn_;
    PlayerWait wait_;
    std::shared_ptr<PendingFiles> pending_ = std::make_shared<PendingFiles>();
};

// The batch task: waits for the player, lets the batch settle, takes it, orders
// it and plays it. Every failure is only logged ("the player never came up; not
// playing the files Larkspin was opened with", "could not play the files Larkspin
// was opened with"). Blocking.
void play_opened_files(const Services& services, PendingFiles& pending, std::optional<std::uint64_t> intent,
                       const PlayerWait& wait = {});

// The hand-over task: reads the file, waits for the player and takes the playback
// over. Every failure is only logged. Blocking.
void take_over_handoff(const Services& services, const std::filesystem::path& path,
                       std::optional<std::uint64_t> intent, const PlayerWait& wait = {});

}  // namespace larkspin::external_playback::launch_args
