#include "core/audio/engine/now_playing_records.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::audio {

EqState eq_state_of(const eq::EqBlock& block) {
    EqState s;
    s.enabled = block.eq_enabled.load(std::memory_order_relaxed) != 0;
    for (const auto& band : block.eq_bands)
        s.bands_db.push_back(static_cast<float>(band.load(std::memory_order_relaxed)) / 10.0F);
    s.band_freqs.assign(eq::kBandCentresHz.begin(), eq::kBandCentresHz.end());
    s.max_gain_db = kEqMaxGainDb;
    for (const auto& p : kEqPresets) s.presets.push_back({std::string(p.key), {p.gains.begin(), p.gains.end()}});
    return s;
}

std::string record_json(const std::optional<RadioMetadata>& r) { return wire::to_json(r); }
std::string record_json(const EqState& r) { return wire::to_json(r); }
std::string record_json(const std::optional<RemotePlayQueue>& r) { return wire::to_json(r); }
std::string record_json(const std::optional<TrackClip>& r) { return wire::to_json(r); }

}  // namespace larkspin::audio
