/*
 * Copies the equaliser's atomic block into a plain record and turns the player's records into JSON
 * through the shared codec.
 */
#include "core/audio/engine/now_playing_records.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::eq {

audio::EqState current_state(const EqBlock& block) {
    audio::EqState s;
    s.enabled = block.eq_enabled.load(std::memory_order_relaxed) != 0;
    // Gains are divided by ten, so a stored 45 becomes 4.5 dB; each band is loaded on its own, not
    // as one snapshot.
    for (const auto& band : block.eq_bands)
        s.bands_db.push_back(static_cast<float>(band.load(std::memory_order_relaxed)) / 10.0F);
    s.band_freqs.assign(kBandCentresHz.begin(), kBandCentresHz.end());
    s.max_gain_db = audio::kEqMaxGainDb;
    // The record owns copies of the preset keys and gains.
    for (const auto& p : audio::kEqPresets) s.presets.push_back({std::string(p.key), {p.gains.begin(), p.gains.end()}});
    return s;
}

}  // namespace larkspin::eq

namespace larkspin::audio {

std::string record_json(const std::optional<RadioMetadata>& r) { return wire::to_json(r); }
std::string record_json(const EqState& r) { return wire::to_json(r); }
std::string record_json(const std::optional<RemotePlayQueue>& r) { return wire::to_json(r); }
std::string record_json(const std::optional<TrackClip>& r) { return wire::to_json(r); }

}  // namespace larkspin::audio
