#include "core/dsp/eq_publish.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace larkspin::eq {

namespace {
constexpr float kMaxBandDb = 12.0F;

std::int16_t tenths_of_db(float db) noexcept {
    if (std::isnan(db)) return 0;
    const float tenths = std::round(std::clamp(db, -kMaxBandDb, kMaxBandDb) * 10.0F);  // halves away from zero
    return static_cast<std::int16_t>(std::clamp(tenths, -32768.0F, 32767.0F));
}
}  // namespace

void publish_bands(EqBlock& block, std::span<const float> gains_db) noexcept {
    const std::size_t n = std::min(gains_db.size(), kBandCount);
    for (std::size_t i = 0; i < n; ++i) block.eq_bands[i].store(tenths_of_db(gains_db[i]), std::memory_order_relaxed);
    // The flag publishes the gains: the equaliser exchanges it before reading them.
    block.eq_changed.store(1, std::memory_order_release);
}

}  // namespace larkspin::eq
