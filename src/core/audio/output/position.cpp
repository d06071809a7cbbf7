/*
 * Works out where playback stands and where it should go on after the output is rebuilt.
 * ResumeRecords holds two notes, a parked load and a deferred seek, each under its own lock; the
 * two locks are not held together. Readers check a note against the live PlaybackState, so a stale
 * one is ignored even while still stored. After a rebuild, a playing load is turned into a new
 * decoder command and a paused one is parked for later.
 */
#include "core/audio/output/position.hpp"

#include <string_view>
#include <utility>

#include "core/logging/log.hpp"

namespace larkspin::output {
namespace {

constexpr std::string_view kResumeTarget = "larkspin_lib::audio::engine::resume";

// A parked load counts until a newer load is asked for: parked intent 7 holds while the newest is
// 7 and lapses at 8.
bool current(const ParkedLoad& parked, const audio::PlaybackState& state) {
    return parked.load.intent >= state.newest_intent.load();
}

bool same_load(const DeferredSeek& d, const DeferredSeekKey& key) {
    return d.newest_intent == key.newest_intent && d.load_intent == key.load_intent &&
           d.load_serial == key.load_serial;
}

}  // namespace

std::optional<DeferredSeekKey> rest_key(const audio::PlaybackState& state) {
    // The serial is read first and last: a load that starts in between voids the key.
    const audio::PlaybackSnapshot first = state.snapshot();
    const std::uint64_t n = state.newest_intent.load();
    const std::optional<std::uint64_t> c = state.current_intent();
    const std::uint64_t s2 = state.load_serial.load();
    const bool active = first.state == audio::PlayerState::Loading || first.state == audio::PlayerState::Playing ||
                        first.state == audio::PlayerState::Paused;
    // A newest intent above the current one means a load is still on its way: newest 5 with
    // current 4 gives no key. A missing current intent counts as 0.
    if (active || first.track_id < 0 || n > c.value_or(0) || s2 != first.load_serial) return std::nullopt;
    return DeferredSeekKey{c, n, first.load_serial};
}

// The parked position wins, then a deferred target, then the live position, so a seek recorded
// while at rest shows at once.
std::uint64_t ResumeRecords::position_ms(const audio::PlaybackState& state) const {
    {
        std::lock_guard lock(parked_lock_);
        if (parked_ && current(*parked_, state)) return parked_->position_ms;
    }
    if (auto target = peek_deferred_seek(state)) return *target;
    return state.position_ms();
}

SeekRoute ResumeRecords::seek(const audio::PlaybackState& state, std::uint64_t target_ms, bool may_defer) {
    {
        std::lock_guard lock(parked_lock_);
        if (parked_ && current(*parked_, state)) {
            parked_->position_ms = target_ms;
            parked_->seek_recorded = true;
            return SeekRoute::Parked;
        }
    }
    // A parked load takes the seek even when may_defer is false; deferring is weighed only after
    // that.
    if (!may_defer) return SeekRoute::Send;
    // At rest is judged under the lock so that a concurrent take cannot slip between.
    std::lock_guard lock(deferred_lock_);
    if (auto key = rest_key(state)) {
        deferred_ = DeferredSeek{key->load_intent, target_ms, key->newest_intent, key->load_serial};
        return SeekRoute::Deferred;
    }
    return SeekRoute::Send;
}

std::optional<std::uint64_t> ResumeRecords::peek_deferred_seek(const audio::PlaybackState& state) const {
    std::optional<DeferredSeek> copy;
    {
        std::lock_guard lock(deferred_lock_);
        copy = deferred_;
    }
    if (!copy) return std::nullopt;
    // Judged outside the lock, on a copy; the note itself stays for take_deferred_seek.
    const auto key = rest_key(state);
    if (!key || !same_load(*copy, *key)) return std::nullopt;
    return copy->target_ms;
}

std::optional<std::uint64_t> ResumeRecords::take_deferred_seek(const audio::PlaybackState& state,
                                                               const std::optional<DeferredSeekKey>& key) {
    std::optional<DeferredSeek> taken;
    {
        std::lock_guard lock(deferred_lock_);
        // Emptied before any check, so a target is used at most once and a mismatched one is
        // discarded too.
        taken = std::exchange(deferred_, std::nullopt);
    }
    if (!key || !taken) return std::nullopt;
    // The caller made the key earlier; if the serial or the current intent has changed since,
    // another load has taken over and the target is void.
    if (state.load_serial.load() != key->load_serial || state.current_intent() != key->load_intent) return std::nullopt;
    if (!same_load(*taken, *key)) return std::nullopt;
    return taken->target_ms;
}

void ResumeRecords::clear_deferred_seek() {
    std::lock_guard lock(deferred_lock_);
    deferred_.reset();
}

std::optional<ParkedLoad> ResumeRecords::parked_load(const audio::PlaybackState& state) const {
    std::optional<ParkedLoad> copy;
    {
        std::lock_guard lock(parked_lock_);
        copy = parked_;
    }
    // A superseded record is withheld, not erased: it stays stored until clear_parked_load or the
    // next park.
    if (copy && !current(*copy, state)) {
        log::debug(kResumeTarget, "parked session superseded by a newer load; dropping it");
        return std::nullopt;
    }
    return copy;
}

void ResumeRecords::clear_parked_load() {
    std::lock_guard lock(parked_lock_);
    parked_.reset();
}

void ResumeRecords::park(ParkedLoad parked) {
    std::lock_guard lock(parked_lock_);
    parked_ = std::move(parked);
}

std::uint64_t resume_start_ms(const audio::DecoderLoad& record, const std::optional<ResumeSnapshot>& snapshot) {
    // The snapshot's position belongs to this load only if intent and track both match. For a
    // record starting at 0, a matching snapshot at 42000 gives 42000; one with another intent
    // gives 0.
    if (snapshot && snapshot->load_intent && *snapshot->load_intent == record.intent &&
        snapshot->track_id == record.track_id)
        return snapshot->position_ms;
    return record.start_ms;
}

std::optional<audio::AudioCmd> resume_playing(const audio::PlaybackState& state, ResumeRecords& records,
                                              const std::optional<ResumeSnapshot>& snapshot) {
    if (state.exiting.load(std::memory_order_acquire)) return std::nullopt;
    const auto record = state.current_load();
    if (!record) {
        log::debug(kResumeTarget, "output rebuild: no load on record, nothing to resume");
        return std::nullopt;
    }
    // Cleared only once there is a load to resume, so the early returns leave a parked load in
    // place.
    records.clear_parked_load();
    const std::uint64_t start = resume_start_ms(*record, snapshot);
    log::info(kResumeTarget, "resuming the decoder's current load after an output rebuild",
              {{"track_id", record->track_id}, {"start_ms", start}});
    return record->into_command(record->intent, start);
}

void resume_playing(const audio::PlaybackState& state, ResumeRecords& records,
                    const std::optional<ResumeSnapshot>& snapshot, const audio::CommandSender& decoder) {
    if (auto cmd = resume_playing(state, records, snapshot)) (void)decoder.send(std::move(*cmd));
}

std::optional<PausedResumePoint> resume_paused(const audio::PlaybackState& state, ResumeRecords& records,
                                               const std::optional<ResumeSnapshot>& snapshot,
                                               std::int64_t track_id) {
    if (auto record = state.current_load()) {
        const std::uint64_t start = resume_start_ms(*record, snapshot);
        // The start is worked out before the record is moved away. Parking happens even when no
        // resume point is returned below.
        records.park(ParkedLoad{std::move(*record), start, false});
    }
    // Without a snapshot the listener's position is unknown: saving 0 would lose the
    // resume point already stored, so nothing is saved.
    if (track_id < 1 || !snapshot) return std::nullopt;
    return PausedResumePoint{track_id, snapshot->position_ms};
}

}  // namespace larkspin::output
