#pragma once
// Beat-matched transitions between two tracks: a straight beat grid fitted to the
// end of the outgoing track and to the start of the incoming one, a tempo fold,
// and the longest phrase over which the two grids stay within 30 ms. Pure
// functions; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::automix {

struct AutomixTrack {
    std::vector<double> beats;  // seconds from the start, ascending
    std::uint64_t duration_ms = 0;
};

// Beat j lies at intercept + j * period seconds.
struct BeatGrid {
    double intercept = 0;
    double period = 0;
    double rms = 0;          // seconds
    std::uint64_t count = 0;  // beats fitted, at most 32
    double end = 0;          // seconds: where the grid runs out (outgoing grids only)
};

struct TransitionPlan {
    std::uint64_t from = 0;  // microseconds into the outgoing track where the incoming starts
    std::uint64_t to = 0;    // microseconds: the end of the outgoing grid
    double fold = 1;         // 0.5, 1 or 2
    double ratio = 1;        // tempo ratio after the fold
    double drift_ms = 0;     // largest beat misalignment inside the phrase
    std::uint32_t beats = 0; // phrase length
};

struct TransitionError {
    enum class Kind : std::uint8_t { NoGrid, UnsteadyGrid, LongOutro, LongIntro, NoRoom, TempoMismatch };
    Kind kind = Kind::NoGrid;
    double ratio = 0;  // TempoMismatch only: the folded tempo ratio
};

// The grid over the last (at most 32) beats, ending at the beat after the last
// fitted one or the track's end. NoGrid, UnsteadyGrid or LongOutro.
tl::expected<BeatGrid, TransitionError> fit_outgoing_grid(const AutomixTrack& track);

// The grid over the first (at most 32) beats of an incoming track (no end).
tl::expected<BeatGrid, TransitionError> fit_incoming_grid(std::span<const double> beats);

// Milliseconds from `position_ms` to the end of the outgoing grid (0 past it);
// none when the grid cannot be fitted.
std::optional<std::uint64_t> remaining_ms(const AutomixTrack& track, std::uint64_t position_ms);

// Where and how the incoming track starts over the outgoing one, or why no
// beat-matched mix is possible within `max_transition_ms`.
tl::expected<TransitionPlan, TransitionError> plan_transition(const AutomixTrack& outgoing,
                                                              std::span<const double> incoming_beats,
                                                              std::uint64_t max_transition_ms);

}  // namespace larkspin::automix
