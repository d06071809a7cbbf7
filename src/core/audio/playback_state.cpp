#include "core/audio/playback_state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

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
