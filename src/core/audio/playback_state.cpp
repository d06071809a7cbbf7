/*
 * Keeps the playback clock and the record of the load behind it. The position is not stored but
 * computed: samples delivered since a base, turned into milliseconds, scaled by the speed and
 * added to a base position. Clock changes are published as a group under clock_lock, and snapshots
 * take the whole group in one clock_seq_ read without that lock. The load record has its own lock,
 * taken after clock_lock where both are needed. Load intents are rising numbers, which lets a
 * newer request overtake an older one without a lock.
 */
#include "core/audio/playback_state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/audio/source_opener.hpp"
#include "core/logging/log.hpp"

namespace larkspin::audio {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// The clock group as one reading took it.
struct ClockFields {
    // Counts single samples over all channels, not frames, as base_samples does.
    std::uint64_t delivered = 0;
    std::uint64_t base_samples = 0;
    std::int64_t base_position_ms = 0;
    // Milliseconds played before the last clock restart, already scaled by the speed in force
    // then.
    std::uint64_t played_carry = 0;
    float speed = 1.0F;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::int64_t track_id = 0;
    std::uint8_t player_state = 0;
    bool ended = false;
    std::uint64_t epoch = 0;
    std::uint64_t load_serial = 0;
};

// Samples per second over all channels, such as 48000 * 2 = 96000. Each factor is at least 1, so a
// format not yet set cannot cause a division by zero.
std::int64_t divisor(const ClockFields& f) noexcept
{
    return static_cast<std::int64_t>(std::max<std::uint32_t>(f.sample_rate, 1)) *
           std::max<std::uint16_t>(f.channels, 1);
}

// Casting a float outside the integer's range is undefined behaviour, so NaN and both ends are
// handled first. The upper literal rounds to 2^63 as a float, the first value that no longer fits.
std::int64_t saturate_i64(float v) noexcept
{
    if (std::isnan(v))
        return 0;
    if (v >= 9.2233720e18F)
        return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2233720e18F)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// Same guard for the unsigned range: the literal rounds to 2^64, and negative values become 0.
std::uint64_t saturate_u64(float v) noexcept
{
    if (std::isnan(v) || v <= 0.0F)
        return 0;
    if (v >= 1.8446744e19F)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

// With a base position of 60000 ms, a base of 0 samples and 192000 delivered at 96000 per second,
// 2000 ms have passed; at speed 1.5 they count as 3000, giving 63000.
std::uint64_t position_from(const ClockFields& f, std::uint64_t delivered) noexcept
{
    // Read as signed because the base may lie ahead of the count. After a restart with 9600
    // samples still queued, the distance starts at -9600, which at 96000 per second and speed 1 is
    // 100 ms before the base position; the two meet when the queue has played out.
    const auto d = static_cast<std::int64_t>(delivered - f.base_samples);
    // d stays far below 2^53 for any real playback, so d * 1000 cannot overflow.
    const std::int64_t ms = d * 1000 / divisor(f);
    const std::int64_t scaled = saturate_i64(static_cast<float>(ms) * f.speed);
    std::int64_t sum = 0;
    // Overflow needs both terms to have the same sign, so the sign of `scaled` tells which end was
    // passed.
    if (__builtin_add_overflow(f.base_position_ms, scaled, &sum))
        sum = scaled > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    return sum > 0 ? static_cast<std::uint64_t>(sum) : 0;
}

// Counts everything delivered since the restart, including the queued samples that the position
// leaves out. A carry of 5000 ms plus 96000 samples at 96000 per second and speed 1.5 gives 6500.
std::uint64_t played_from(const ClockFields& f) noexcept
{
    const std::uint64_t ms = f.delivered * 1000 / static_cast<std::uint64_t>(divisor(f));
    return f.played_carry + saturate_u64(static_cast<float>(ms) * f.speed);
}

// A code above 4 becomes Idle instead of being cast to a value the state does not have.
PlayerState state_from(std::uint8_t code) noexcept
{
    return code > 4 ? PlayerState::Idle : static_cast<PlayerState>(code);
}

std::int64_t clamp_to_i64(std::uint64_t v) noexcept
{
    return static_cast<std::int64_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::int64_t>::max()));
}

}  // namespace

// NaN has to be caught first: std::clamp would pass it through, and each position computed with it
// would then stick at its base.
float clamp_speed(float x) noexcept
{
    if (std::isnan(x))
        return 1.0F;
    return std::clamp(x, kMinSpeed, kMaxSpeed);
}

PlaybackSnapshot PlaybackState::snapshot() const noexcept
{
    return snapshot_with(0);
}

// The loads share one clock_seq_ read so that a count from one clock is not combined with the base
// of another. The extra samples shift only the position; the played time and samples_past_base
// keep to what was delivered.
PlaybackSnapshot PlaybackState::snapshot_with(std::uint64_t extra_samples) const noexcept
{
    const ClockFields f = clock_seq_.read([this] {
        ClockFields r;
        r.delivered = output_samples.load(kRelaxed);
        r.base_samples = base_samples.load(kRelaxed);
        r.base_position_ms = base_position_ms.load(kRelaxed);
        r.played_carry = played_ms_carry.load(kRelaxed);
        r.speed = speed.load(kRelaxed);
        r.sample_rate = sample_rate.load(kRelaxed);
        r.channels = channels.load(kRelaxed);
        r.track_id = clock_track_id.load(kRelaxed);
        r.player_state = player_state.load(kRelaxed);
        r.ended = ended.load(kRelaxed);
        r.epoch = clock_epoch.load(kRelaxed);
        r.load_serial = load_serial.load(kRelaxed);
        return r;
    });
    PlaybackSnapshot out;
    out.state = state_from(f.player_state);
    out.ended = f.ended;
    out.track_id = f.track_id;
    out.position_ms = position_from(f, f.delivered + extra_samples);
    out.played_ms = played_from(f);
    // Zero while queued samples are still playing out, where the unsigned subtraction would wrap.
    out.samples_past_base = f.delivered > f.base_samples ? f.delivered - f.base_samples : 0;
    out.speed = f.speed;
    out.sample_rate = f.sample_rate;
    out.channels = f.channels;
    out.clock_epoch = f.epoch;
    out.load_serial = f.load_serial;
    return out;
}

PlayerState PlaybackState::state() const noexcept
{
    return state_from(player_state.load(kRelaxed));
}

// The caller holds clock_lock. A track or speed that is not given keeps its present value.
void PlaybackState::restart_locked(const ClockStart& start) noexcept
{
    // Taken before the group is written, because it depends on the sample count that is about to
    // be zeroed. It also fixes the time played so far at the old speed.
    const std::uint64_t carry = start.keep_played ? played_ms() : 0;
    publish_locked([&] {
        output_samples.store(0, kRelaxed);
        // Samples still queued from before the restart must be delivered before the new position
        // begins to advance past its start.
        base_samples.store(start.queued_samples, kRelaxed);
        base_position_ms.store(start.position_ms, kRelaxed);
        played_ms_carry.store(carry, kRelaxed);
        if (start.track_id)
            clock_track_id.store(*start.track_id, kRelaxed);
        if (start.speed)
            speed.store(clamp_speed(*start.speed), kRelaxed);
        if (start.new_epoch)
            clock_epoch.fetch_add(1, kRelaxed);
    });
}

void PlaybackState::restart_clock(const ClockStart& start) noexcept
{
    std::lock_guard lock(clock_lock);
    restart_locked(start);
}

// Moves the position but keeps the track, speed and epoch. Unlike restart_clock it takes no lock
// itself.
void PlaybackState::rebase_clock(std::int64_t position) noexcept
{
    restart_locked(ClockStart{.position_ms = position, .keep_played = true, .new_epoch = false});
}

// Restarts the clock at its current position so that the new speed applies only to later samples.
// Otherwise 10 seconds delivered at speed 1 would turn into 20 on a change to speed 2, and the
// position would jump.
void PlaybackState::rebase_with_speed_locked(float new_speed) noexcept
{
    restart_locked(ClockStart{.position_ms = clamp_to_i64(position_ms()), .keep_played = true, .speed = new_speed});
    speed_changed.store(true, kRelaxed);
}

void PlaybackState::rebase_with_speed(float new_speed) noexcept
{
    std::lock_guard lock(clock_lock);
    rebase_with_speed_locked(new_speed);
}

void PlaybackState::set_player_state(PlayerState state, std::chrono::steady_clock::time_point now) noexcept
{
    const auto code = static_cast<std::uint8_t>(state);
    std::lock_guard lock(clock_lock);
    publish_locked([&] {
        if (state == PlayerState::Paused)
            pause_instant.store(instant_code(now), kRelaxed);
        if (state == PlayerState::Loading)
            load_serial.fetch_add(1, kRelaxed);
        // Idle leaves the mark as it was, so a track that ended still reads as ended after the
        // player goes idle. The other states set or clear it.
        if (state != PlayerState::Idle)
            ended.store(state == PlayerState::Ended, kRelaxed);
        player_state.store(code, kRelaxed);
    });
}

// Written as one group, so a snapshot cannot show the new pause with the old `ended` mark.
void PlaybackState::mark_device_lost(std::chrono::steady_clock::time_point now) noexcept
{
    std::lock_guard lock(clock_lock);
    publish_locked([&] {
        ended.store(false, kRelaxed);
        device_lost_at.store(instant_code(now), kRelaxed);
        // A pause like any other, so it carries its moment too.
        pause_instant.store(instant_code(now), kRelaxed);
        player_state.store(static_cast<std::uint8_t>(PlayerState::Paused), kRelaxed);
    });
}

// Returns the code it replaced, for unmark_loading to put back; an invalid code is returned as 0.
// Unlike set_player_state with Loading it leaves `ended` alone, so the code is enough to restore
// the state.
std::uint8_t PlaybackState::mark_loading() noexcept
{
    constexpr auto kLoading = static_cast<std::uint8_t>(PlayerState::Loading);
    std::lock_guard lock(clock_lock);
    const std::uint8_t seen = player_state.load(kRelaxed);
    publish_locked([&] {
        player_state.store(kLoading, kRelaxed);
        // A load began: a seek recorded at rest no longer belongs to what will play.
        load_serial.fetch_add(1, kRelaxed);
    });
    return seen > static_cast<std::uint8_t>(PlayerState::Ended) ? 0 : seen;
}

// Takes effect only while the state is still Loading. If another state was set meanwhile, that one
// stands and the result is false.
bool PlaybackState::unmark_loading(std::uint8_t before) noexcept
{
    constexpr auto kLoading = static_cast<std::uint8_t>(PlayerState::Loading);
    std::lock_guard lock(clock_lock);
    if (player_state.load(kRelaxed) != kLoading)
        return false;
    publish_locked([&] {
        player_state.store(before, kRelaxed);
        // Falling back to an earlier load that is itself still loading counts as a load begun
        // again, so the serial moves on once more.
        if (before == kLoading)
            load_serial.fetch_add(1, kRelaxed);
    });
    return true;
}

// Rate and channel count go out together, since a new rate with an old count would give a wrong
// divisor. The clock is not rebased, so samples already counted are converted by the new format
// from then on.
void PlaybackState::set_output_format(std::uint32_t rate, std::uint16_t count) noexcept
{
    std::lock_guard lock(clock_lock);
    publish_locked([&] {
        sample_rate.store(rate, kRelaxed);
        channels.store(count, kRelaxed);
    });
}

void PlaybackState::restore_output_samples(std::uint64_t samples) noexcept
{
    std::lock_guard lock(clock_lock);
    publish_locked([&] { output_samples.store(samples, kRelaxed); });
}

// The request is stored even while an episode speed is active, and takes effect when that ends.
// The speed is changed in place, which rescales the time since the last base; set_speed_rebased
// keeps the position instead.
void PlaybackState::set_speed(float x)
{
    std::lock_guard lock(clock_lock);
    requested_speed.store(clamp_speed(x), kRelaxed);
    if (!episode_speed_active.load(kRelaxed))
        publish_locked([&] { speed.store(requested_speed.load(kRelaxed), kRelaxed); });
}

void PlaybackState::set_speed_rebased(float x)
{
    std::lock_guard lock(clock_lock);
    requested_speed.store(clamp_speed(x), kRelaxed);
    if (!episode_speed_active.load(kRelaxed))
        rebase_with_speed_locked(requested_speed.load(kRelaxed));
}

// Overrides the general speed but leaves requested_speed alone, so end_episode_speed can return to
// it. The result is the speed that applied before.
float PlaybackState::begin_episode_speed(float x)
{
    std::lock_guard lock(clock_lock);
    const float before = speed.load(kRelaxed);
    episode_speed_active.store(true, kRelaxed);
    publish_locked([&] { speed.store(clamp_speed(x), kRelaxed); });
    return before;
}

float PlaybackState::end_episode_speed()
{
    std::lock_guard lock(clock_lock);
    const float before = speed.load(kRelaxed);
    episode_speed_active.store(false, kRelaxed);
    // The position is computed while the episode speed is still in force, and the clock then goes
    // on from there at the requested speed.
    restart_locked(ClockStart{.position_ms = clamp_to_i64(position_ms()),
                              .speed = requested_speed.load(kRelaxed),
                              .new_epoch = false});
    return before;
}

// Nanoseconds since `created` plus one, so the code is never 0: an instant at or before `created`
// gives 1, one 5 ns later gives 6. The largest value is returned as it is, because adding one
// would wrap it to 0.
std::uint64_t PlaybackState::instant_code(std::chrono::steady_clock::time_point now) const noexcept
{
    if (now <= created)
        return 1;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - created).count();
    const auto u = static_cast<std::uint64_t>(ns);
    return u == std::numeric_limits<std::uint64_t>::max() ? u : u + 1;
}

}  // namespace larkspin::audio

namespace larkspin::audio {
namespace {

constexpr std::string_view kStateTarget = "larkspin_lib::audio::state";
// Applied on top of the track's gain while normalize is on; as a linear factor it is about -3 dB.
constexpr float kNormalizeFactor = 0.707F;

replay_gain::ReplayGainSettings gain_settings(const PlaybackState& s) {
    replay_gain::ReplayGainSettings r;
    r.preamp_db = static_cast<double>(s.replaygain_preamp_db.load(std::memory_order_relaxed));
    r.fallback_db = static_cast<double>(s.replaygain_fallback_db.load(std::memory_order_relaxed));
    switch (s.replaygain_mode.load(std::memory_order_relaxed)) {
        case 1: r.mode = replay_gain::ReplayGainMode::Track; break;
        case 2: r.mode = replay_gain::ReplayGainMode::Album; break;
        default: r.mode = replay_gain::ReplayGainMode::Automatic; break;
    }
    r.enabled = s.replaygain_enabled.load(std::memory_order_relaxed);
    r.prevent_clipping = s.replaygain_prevent_clipping.load(std::memory_order_relaxed);
    return r;
}

// The hint outranks the source: with hint 1 even an "album" source gets track gain. Without a
// hint, "manual" takes track gain and "album" album gain, and other sources take track gain unless
// album_ordered is set.
bool prefers_track_gain(const PlaybackState& s, std::string_view source) {
    switch (s.gain_source_hint.load(std::memory_order_relaxed)) {
        case 1: return true;
        case 2: return false;
        default: break;
    }
    if (source == "manual") return true;
    if (source == "album") return false;
    return !s.album_ordered.load(std::memory_order_relaxed);
}

}  // namespace

// Podcasts return before the settings are read, so neither preamp nor fallback gain reaches them.
float PlaybackState::gain_for_source(const replay_gain::ReplayGainValues& values, std::string_view source) const {
    if (source == "podcast") return 1.0F;
    return replay_gain::linear_gain(values, gain_settings(*this), prefers_track_gain(*this, source));
}

float PlaybackState::gain_for_track(std::int64_t track_id,
                                    const std::optional<replay_gain::ReplayGainValues>& values) const {
    float factor = 0.0F;
    const auto record = current_load();
    // The record's values apply only when both the record and the clock name this track. Otherwise
    // the caller's values are used with track gain preferred, and missing ones count as an empty
    // set.
    if (record && record->track_id == track_id && clock_track_id.load(std::memory_order_relaxed) == track_id) {
        factor = gain_for_source(record->gain, record->gain_source());
    } else {
        factor = replay_gain::linear_gain(values.value_or(replay_gain::ReplayGainValues{}), gain_settings(*this), true);
    }
    return normalize.load(std::memory_order_relaxed) ? factor * kNormalizeFactor : factor;
}

std::string DecoderLoad::gain_source() const { return info.source_type; }

// Works on a copy, so the record can be replayed again later. An opener that cannot resume at a
// position makes the load start at 0 whatever `start` says.
AudioCmd DecoderLoad::into_command(std::uint64_t new_intent, std::uint64_t start) const {
    LoadInfo again = info;
    again.start_ms = opener && !opener->resumes_at_position() ? 0 : start;
    return AudioCmd::Load{std::move(again), opener, new_intent};
}

// Commands other than Load yield nothing, and record_load then keeps the record it has.
std::optional<DecoderLoad> load_record_of(const AudioCmd& cmd) {
    using C = AudioCmd;
    DecoderLoad r;
    if (const auto* c = cmd.as<C::Load>()) {
        r.info = c->info;
        r.opener = c->opener;
        r.duration_ms = c->info.duration_ms;
        r.source_type = c->info.source_type;
        r.source_id = c->info.source_id;
        r.gain = c->info.gain;
        r.intent = c->intent;
        r.track_id = c->info.track_id;
        r.start_ms = c->info.start_ms;
    } else {
        return std::nullopt;
    }
    return r;
}

// The clock lock comes before the load lock; taking them in the opposite order elsewhere could
// deadlock. The record is updated too, so a load replayed from it has the new speed, but only if
// it already carried a speed of its own.
void PlaybackState::set_episode_speed(float x) {
    std::lock_guard clock(clock_lock);
    if (episode_speed_active.load(kRelaxed)) rebase_with_speed_locked(x);
    std::lock_guard load(load_lock_);
    if (current_load_ && current_load_->info.own_speed)
        current_load_->info.own_speed = clamp_speed(x);
}

// fetch_add returns the value before the addition, so adding one gives the caller the number it
// has just claimed.
std::uint64_t PlaybackState::new_intent() noexcept {
    return intent_counter.fetch_add(1, std::memory_order_acq_rel) + 1;
}

// Raises the newest intent and never lowers it. With 5 stored, 7 is accepted and stored, 5 is
// accepted again, and 4 is refused. A failed exchange reloads `seen`, so the comparison is
// repeated against the value another thread has just stored.
bool PlaybackState::commit_intent(std::uint64_t intent) noexcept {
    std::uint64_t seen = newest_intent.load(std::memory_order_acquire);
    while (intent >= seen) {
        if (newest_intent.compare_exchange_weak(seen, intent, std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    }
    return false;
}

// Strictly greater, so the newest intent does not count as overtaken by itself.
bool PlaybackState::overtaken(std::uint64_t intent) const noexcept {
    return newest_intent.load(std::memory_order_acquire) > intent;
}

void PlaybackState::record_load(const AudioCmd& cmd) {
    auto record = load_record_of(cmd);
    if (!record) return;
    std::lock_guard lock(load_lock_);
    current_load_ = std::move(record);
}

// Makes the next track's load the current one when playback moves on without a new command. If
// either record is missing the current one is cleared, since keeping it would let a rebuild resume
// the track that has just been left.
void PlaybackState::hand_off_load(std::int64_t next_track_id, const std::optional<DecoderLoad>& next,
                                  std::uint64_t start_ms) {
    std::lock_guard lock(load_lock_);
    if (!current_load_ || !next) {
        current_load_.reset();
        log::warn(kStateTarget, "hand-off with no load to continue; an output rebuild will resume nothing",
                  {{"track_id", next_track_id}});
        return;
    }
    DecoderLoad replaced = *next;
    // The intent is carried over because no new request was made; the next record's own number
    // could make the running load look overtaken.
    replaced.intent = current_load_->intent;
    replaced.track_id = next_track_id;
    replaced.start_ms = start_ms;
    current_load_ = std::move(replaced);
}

void PlaybackState::clear_load() {
    std::lock_guard lock(load_lock_);
    current_load_.reset();
}

// Returns a copy, so the caller can go on using it after the lock is released and the record
// replaced.
std::optional<DecoderLoad> PlaybackState::current_load() const {
    std::lock_guard lock(load_lock_);
    return current_load_;
}

// Reads just the number under the lock, without copying the whole record.
std::optional<std::uint64_t> PlaybackState::current_intent() const {
    std::lock_guard lock(load_lock_);
    if (!current_load_) return std::nullopt;
    return current_load_->intent;
}

}  // namespace larkspin::audio
