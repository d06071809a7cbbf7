#pragma once
// Making an equaliser change lasting: the setters change the engine's block first,
// so the change is heard at once, then hand over here to save both equaliser keys
// of the active profile, take the change back when the save fails, and tell the
// interface what the engine now plays.
#include <array>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

#include "app/preferences/setting_table.hpp"
#include "core/base/error.hpp"
#include "core/dsp/eq_block.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::audio {
class AudioEngine;
}
namespace larkspin::db {
class Pool;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::player {

inline constexpr std::string_view kEqEnabledKey = preferences::setting::eq_enabled.key;
inline constexpr std::string_view kEqBandsKey = preferences::setting::eq_bands.key;

// The block as a setter found it, in dB; what a failed save returns to.
struct EqSnapshot {
    std::array<float, eq::kBandCount> gains_db{};
    bool enabled = false;
};

// Reads the enabled flag and the six gains (tenths of a dB divided by 10).
EqSnapshot eq_snapshot(const eq::EqBlock& block) noexcept;

// The six current gains as a compact JSON array, each in the shortest text that
// reads back as the same 32-bit float, with a fraction part: [3.0,0.0,-1.5,...].
std::string eq_bands_json(const eq::EqBlock& block);

// The equaliser's display record as JSON, read from the live block.
std::string eq_state_json(const eq::EqBlock& block);

// Saves "audio.eq_enabled", then (only when that worked) "audio.eq_bands", both
// from the block; a failed write is logged and answered. Blocking.
tl::expected<void, AppError> save_eq(db::Pool& profile_pool, const eq::EqBlock& block);

// Ends a change after its save: when the save failed the block is put back to
// `previous` and the changed flag raised; in every case "player:eq" then carries
// the block's present state (a failed emit is dropped). Any thread.
void settle_eq(const EqSnapshot& previous, bool saved, eq::EqBlock& block, const framework::AppHandle* app) noexcept;

}  // namespace larkspin::player

namespace larkspin::eq {

// After a setter changed the engine's block: saves it for the active profile
// (none active: the change stays live only), gives the lease back so a waiting
// profile switch need not wait for the rest, then takes the change back to
// `previous` when the save failed and reports what plays ("player:eq"; `app`
// null: nothing is emitted). Answers the save's result. Blocking.
tl::expected<void, AppError> persist_eq(const player::EqSnapshot& previous, const framework::AppHandle* app,
                                        const AppState& state, audio::AudioEngine& engine);

}  // namespace larkspin::eq
