#include "core/audio/playback_state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/logging/log.hpp"

namespace larkspin::audio {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

std::int64_t divisor(const PlaybackState& s) noexcept
{
    return static_cast<std::int64_t>(std::max<std::uint32_t>(s.sample_rate.load(kRelaxed), 1)) *
           std::max<std::uint16_t>(s.channels.load(kRelaxed), 1);
}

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

std::uint64_t saturate_u64(float v) noexcept
{
    if (std::isnan(v) || v <= 0.0F)
        return 0;
    if (v >= 1.8446744e19F)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

std::uint64_t position_from(const PlaybackState& s, std::uint64_t delivered) noexcept
{
    const auto d = static_cast<std::int64_t>(delivered - s.base_samples.load(kRelaxed));
    // d stays far below 2^53 for any real playback, so d * 1000 cannot overflow.
    const std::int64_t ms = d * 1000 / divisor(s);
    const std::int64_t scaled = saturate_i64(static_cast<float>(ms) * s.speed.load(kRelaxed));
    const std::int64_t base = s.base_position_ms.load(kRelaxed);
    std::int64_t sum = 0;
    if (__builtin_add_overflow(base, scaled, &sum))
        sum = scaled > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    return sum > 0 ? static_cast<std::uint64_t>(sum) : 0;
}

}  // namespace

float clamp_speed(float x) noexcept
{
    if (std::isnan(x))
        return 1.0F;
    return std::clamp(x, 0.5F, 2.0F);
}

std::uint64_t PlaybackState::position_ms() const noexcept
{
    return position_from(*this, output_samples.load(kRelaxed));
}

std::uint64_t PlaybackState::position_ms_with(std::uint64_t extra_samples) const noexcept
{
    return position_from(*this, output_samples.load(kRelaxed) + extra_samples);
}

std::uint64_t PlaybackState::played_ms() const noexcept
{
    std::uint64_t s = output_samples.load(kRelaxed);
    if (base_counts_for_played.load(kRelaxed)) {
        const std::uint64_t base = base_samples.load(kRelaxed);
        s = s > base ? s - base : 0;
    }
    const std::uint64_t ms = s * 1000 / static_cast<std::uint64_t>(divisor(*this));
    return played_ms_carry.load(kRelaxed) + saturate_u64(static_cast<float>(ms) * speed.load(kRelaxed));
}

PlayerState PlaybackState::state() const noexcept
{
    const std::uint8_t v = player_state.load(kRelaxed);
    return v > 4 ? PlayerState::Idle : static_cast<PlayerState>(v);
}

void PlaybackState::rebase_clock(std::int64_t position) noexcept
{
    const std::uint64_t carry = played_ms();
    output_samples.store(0, kRelaxed);
    base_samples.store(0, kRelaxed);
    base_counts_for_played.store(false, kRelaxed);
    base_position_ms.store(position, kRelaxed);
    played_ms_carry.store(carry, kRelaxed);
}

void PlaybackState::rebase_with_speed(float new_speed) noexcept
{
    const auto p = static_cast<std::int64_t>(std::min<std::uint64_t>(position_ms(), std::numeric_limits<std::int64_t>::max()));
    const std::uint64_t carry = played_ms();
    output_samples.store(0, kRelaxed);
    base_samples.store(0, kRelaxed);
    base_counts_for_played.store(false, kRelaxed);
    base_position_ms.store(p, kRelaxed);
    played_ms_carry.store(carry, kRelaxed);
    clock_epoch.fetch_add(1, kRelaxed);
    speed.store(clamp_speed(new_speed), kRelaxed);
    speed_changed.store(true, kRelaxed);
}

void PlaybackState::set_speed(float x)
{
    std::lock_guard lock(clock_lock);
    requested_speed.store(clamp_speed(x), kRelaxed);
    if (!episode_speed_active.load(kRelaxed))
        speed.store(requested_speed.load(kRelaxed), kRelaxed);
}

void PlaybackState::set_speed_rebased(float x)
{
    std::lock_guard lock(clock_lock);
    requested_speed.store(clamp_speed(x), kRelaxed);
    if (!episode_speed_active.load(kRelaxed))
        rebase_with_speed(requested_speed.load(kRelaxed));
}

void PlaybackState::end_episode_speed()
{
    std::lock_guard lock(clock_lock);
    const auto p = static_cast<std::int64_t>(std::min<std::uint64_t>(position_ms(), std::numeric_limits<std::int64_t>::max()));
    output_samples.store(0, kRelaxed);
    played_ms_carry.store(0, kRelaxed);
    base_samples.store(0, kRelaxed);
    base_counts_for_played.store(false, kRelaxed);
    base_position_ms.store(p, kRelaxed);
    episode_speed_active.store(false, kRelaxed);
    speed.store(requested_speed.load(kRelaxed), kRelaxed);
}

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

constexpr std::string_view kStateTarget = "larkspin::audio::state";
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

float PlaybackState::gain_for_source(const replay_gain::ReplayGainValues& values, std::string_view source) const {
    if (source == "podcast") return 1.0F;
    return replay_gain::linear_gain(values, gain_settings(*this), prefers_track_gain(*this, source));
}

float PlaybackState::gain_for_track(std::int64_t track_id,
                                    const std::optional<replay_gain::ReplayGainValues>& values) const {
    float factor = 0.0F;
    const auto record = current_load();
    if (record && record->track_id == track_id && clock_track_id.load(std::memory_order_relaxed) == track_id) {
        const auto recorded = record->kind == DecoderLoad::Kind::Episode ? replay_gain::ReplayGainValues{}
                                                                         : record->gain;
        factor = gain_for_source(recorded, record->gain_source());
    } else {
        factor = replay_gain::linear_gain(values.value_or(replay_gain::ReplayGainValues{}), gain_settings(*this), true);
    }
    return normalize.load(std::memory_order_relaxed) ? factor * kNormalizeFactor : factor;
}

std::string DecoderLoad::gain_source() const {
    switch (kind) {
        case Kind::Track: return source_type;
        case Kind::Url: return "radio";
        case Kind::RemoteFile: return is_file ? "file" : "remote-local";
        case Kind::Episode: return "podcast";
    }
    return source_type;
}

AudioCmd DecoderLoad::into_command(std::uint64_t new_intent, std::uint64_t start) const {
    switch (kind) {
        case Kind::Track:
            return AudioCmd::LoadAndPlay{path, track_id, duration_ms, start, source_type, source_id, gain, new_intent};
        case Kind::RemoteFile:
            return AudioCmd::LoadRemoteFileAndPlay{path, url.empty() ? std::nullopt : std::optional<std::string>(url),
                                                   title, artist, artwork_url, track_id, duration_ms, start, gain,
                                                   is_file, drop_unplayable_copy, new_intent};
        case Kind::Episode: {
            auto load = std::make_unique<EpisodeLoad>(episode.value_or(EpisodeLoad{}));
            load->start_ms = start;
            return AudioCmd::LoadEpisodeAndPlay{std::move(load), new_intent};
        }
        case Kind::Url:
            return AudioCmd::LoadUrlAndPlay{url,     ext_hint,        title, artist,       artwork_url,
                                            track_id, url_duration_ms, gain,  plain_stream, std::nullopt,
                                            new_intent};
    }
    return AudioCmd::Stop{};
}

std::optional<DecoderLoad> load_record_of(const AudioCmd& cmd) {
    using C = AudioCmd;
    DecoderLoad r;
    if (const auto* c = cmd.as<C::LoadAndPlay>()) {
        r.kind = DecoderLoad::Kind::Track;
        r.path = c->path;
        r.duration_ms = c->duration_ms;
        r.source_type = c->source_type;
        r.source_id = c->source_id;
        r.gain = c->gain;
        r.intent = c->intent;
        r.track_id = c->track_id;
        r.start_ms = c->start_ms;
    } else if (const auto* c = cmd.as<C::LoadRemoteFileAndPlay>()) {
        r.kind = DecoderLoad::Kind::RemoteFile;
        r.path = c->path;
        r.url = c->url.value_or("");
        r.title = c->title;
        r.artist = c->artist;
        r.artwork_url = c->artwork_url;
        r.duration_ms = c->duration_ms;
        r.gain = c->gain;
        r.is_file = c->is_file;
        r.drop_unplayable_copy = c->drop_unplayable_copy;
        r.intent = c->intent;
        r.track_id = c->track_id;
        r.start_ms = c->start_ms;
    } else if (const auto* c = cmd.as<C::LoadEpisodeAndPlay>()) {
        r.kind = DecoderLoad::Kind::Episode;
        if (c->load) r.episode = *c->load;
        r.intent = c->intent;
        r.track_id = c->load ? c->load->track_id : 0;
        r.start_ms = c->load ? c->load->start_ms : 0;
        r.duration_ms = c->load ? c->load->duration_ms : 0;
    } else if (const auto* c = cmd.as<C::LoadUrlAndPlay>()) {
        r.kind = DecoderLoad::Kind::Url;
        r.url = c->url;
        r.ext_hint = c->ext_hint;
        r.title = c->title;
        r.artist = c->artist;
        r.artwork_url = c->artwork_url;
        r.url_duration_ms = c->duration_ms;
        r.gain = c->gain;
        r.plain_stream = c->plain_stream;
        r.intent = c->intent;
        r.track_id = c->track_id;
    } else {
        return std::nullopt;
    }
    return r;
}

void PlaybackState::set_episode_speed(float x) {
    std::lock_guard clock(clock_lock);
    if (episode_speed_active.load(kRelaxed)) rebase_with_speed(x);
    std::lock_guard load(load_lock_);
    if (current_load_ && current_load_->kind == DecoderLoad::Kind::Episode && current_load_->episode)
        current_load_->episode->speed = clamp_speed(x);
}

std::uint64_t PlaybackState::take_intent() noexcept {
    return intent_counter.fetch_add(1, std::memory_order_acq_rel) + 1;
}

bool PlaybackState::claim_intent(std::uint64_t intent) noexcept {
    std::uint64_t seen = newest_intent.load(std::memory_order_acquire);
    while (intent >= seen) {
        if (newest_intent.compare_exchange_weak(seen, intent, std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    }
    return false;
}

bool PlaybackState::overtaken(std::uint64_t intent) const noexcept {
    return newest_intent.load(std::memory_order_acquire) > intent;
}

void PlaybackState::record_load(const AudioCmd& cmd) {
    auto record = load_record_of(cmd);
    if (!record) return;
    std::lock_guard lock(load_lock_);
    current_load_ = std::move(record);
}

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
    replaced.intent = current_load_->intent;
    replaced.track_id = next_track_id;
    replaced.start_ms = start_ms;
    current_load_ = std::move(replaced);
}

std::optional<DecoderLoad> PlaybackState::current_load() const {
    std::lock_guard lock(load_lock_);
    return current_load_;
}

std::optional<std::uint64_t> PlaybackState::current_intent() const {
    std::lock_guard lock(load_lock_);
    if (!current_load_) return std::nullopt;
    return current_load_->intent;
}

}  // namespace larkspin::audio
