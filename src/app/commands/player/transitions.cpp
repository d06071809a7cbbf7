// How the player passes from one track to the next. The setters store their row
// in the active profile and apply it to the engine; the getters answer the
// engine's switches as the last setter or settings load left them.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/player/player_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/player/setting_save_apply.hpp"
#include "app/preferences/setting_table.hpp"
#include "app/preferences/setting_value_text.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::commands {

namespace {

using player::SettingEntry;
using player::entry_of;
namespace setting = preferences::setting;
using TransitionProfile = std::optional<std::int64_t>;
using TransitionResult = tl::expected<void, AppError>;

// A switch is one row, so the array has a single element: the row supplies the setting and
// bool_text the stored form of the value. It is an array because save_and_apply takes a list of
// entries.
std::array<SettingEntry, 1> transition_switch_entry(const preferences::Setting& row, bool on) {
    return {entry_of(row, std::string(preferences::bool_text(on)))};
}

// Turns the engine's CoreError into the AppError that an apply step must return, so a lambda can
// pass the result of a send straight on.
TransitionResult transition_sent(tl::expected<void, CoreError> sent) {
    if (!sent) return tl::unexpected(AppError(std::move(sent.error())));
    return {};
}

// Seconds to whole milliseconds: negative and NaN give 0, halves round away from
// zero, and a length beyond the 64-bit range stays at its largest value.
std::int64_t crossfade_ms_from_seconds(double seconds) {
    // NaN needs its own test: std::max(NaN, 0.0) compares false and hands back the NaN, which has
    // no defined conversion to an integer.
    const double length = std::isnan(seconds) ? 0.0 : std::max(seconds, 0.0);
    // 3.2504 seconds gives 3250.4 and rounds to 3250. Positive infinity stays infinite here and is
    // caught by the range test below.
    const double ms = std::round(length * 1000.0);
    // 2^63 is the first double past the range.
    if (ms >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    // The value is now whole and from 0 up to just below 2^63, so the cast loses nothing and is
    // always defined.
    return static_cast<std::int64_t>(ms);
}

// The decoder takes a 32-bit count; a longer length is held at the longest one
// it can take rather than wrapped into a short one.
std::uint32_t crossfade_count(std::int64_t ms) {
    constexpr auto kLongest = std::numeric_limits<std::uint32_t>::max();
    // The comparison is made in 64 bits, before narrowing: 4294967296 cast directly would become
    // 0, while here it gives 4294967295. A negative count would still wrap, so callers must pass 0
    // or more, as crossfade_ms_from_seconds does.
    return ms > static_cast<std::int64_t>(kLongest) ? kLongest : static_cast<std::uint32_t>(ms);
}

// The apply step captures by reference, here and in the other setters, so it must finish before
// save_and_apply returns.
TransitionResult player_set_automix(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                             bool enabled, TransitionProfile expected) {
    return player::save_and_apply(*state, expected, transition_switch_entry(setting::automix, enabled),
                                  [&]() -> TransitionResult {
                                      auto& s = engine->state();
                                      // The switch is written before the plan is cleared, so
                                      // automix is already off while the four plan fields go to
                                      // zero one by one.
                                      s.automix.store(enabled);
                                      if (!enabled) {
                                          // Forget an armed automix plan so that no beat-matched
                                          // fade is taken from it later.
                                          s.automix_fade_start_us.store(0);
                                          s.automix_fade_end_us.store(0);
                                          s.automix_after_track_id.store(0);
                                          s.automix_next_track_id.store(0);
                                      }
                                      // Plain stores into the engine's state cannot fail, so this
                                      // step always succeeds. Empty braces have no type to deduce,
                                      // which is why the lambda names its return type.
                                      return {};
                                  });
}

TransitionResult player_set_dynamic_crossfade(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                                       bool enabled, TransitionProfile expected) {
    return player::save_and_apply(*state, expected, transition_switch_entry(setting::dynamic_crossfade, enabled),
                                  [&]() -> TransitionResult {
                                      auto& s = engine->state();
                                      // Switching on writes only this flag; a pending length is
                                      // left as it is.
                                      s.dynamic_crossfade.store(enabled);
                                      // The tempo-matched length of the next crossfade; 0 falls back
                                      // to the plain crossfade length.
                                      if (!enabled) s.pending_transition_ms.store(0);
                                      return {};
                                  });
}

TransitionResult player_set_smart_crossfade(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                                     bool enabled, TransitionProfile expected) {
    return player::save_and_apply(*state, expected, transition_switch_entry(setting::smart_crossfade, enabled),
                                  [&]() -> TransitionResult {
                                      // No pending value goes with this switch here, so on and off
                                      // are the same single store.
                                      engine->state().smart_crossfade.store(enabled);
                                      return {};
                                  });
}

TransitionResult player_set_gapless(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                             bool enabled, TransitionProfile expected) {
    // Gapless reaches the engine as a command and not as a stored field, so this apply step can
    // fail, and the caller gets the send's error.
    return player::save_and_apply(*state, expected, transition_switch_entry(setting::gapless, enabled), [&] {
        return transition_sent(engine->send(audio::AudioCmd::SetGapless{enabled}));
    });
}

TransitionResult player_set_crossfade(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                               double seconds, TransitionProfile expected) {
    // Converted once, so the stored row and the command start from the same number. Only the
    // command is capped: 5000000 seconds is stored as 5000000000 ms but sent as 4294967295.
    const auto ms = crossfade_ms_from_seconds(seconds);
    const std::array entries{entry_of(setting::crossfade_ms, preferences::int_text(ms))};
    return player::save_and_apply(*state, expected, entries, [&] {
        return transition_sent(engine->send(audio::AudioCmd::SetCrossfade{crossfade_count(ms)}));
    });
}

// The getters only load a value from memory and need neither the application state nor a profile.
bool player_get_automix(std::shared_ptr<audio::AudioEngine> engine) { return engine->state().automix.load(); }
bool player_get_dynamic_crossfade(std::shared_ptr<audio::AudioEngine> engine) {
    return engine->state().dynamic_crossfade.load();
}
bool player_get_smart_crossfade(std::shared_ptr<audio::AudioEngine> engine) { return engine->state().smart_crossfade.load(); }

}  // namespace

void register_player_transition_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // These three descriptors are shared by the registrations below. Their order in each call must
    // match the handler's parameters: state, engine, value, expected profile.
    constexpr auto expected = arg<TransitionProfile>("expectedProfileId");
    const auto state = inject<AppState>("state");
    const auto engine = inject<audio::AudioEngine>("engine");
    table.add(async_blocking_command("player_set_automix", player_set_automix, state, engine, arg<bool>("enabled"), expected));
    table.add(async_blocking_command("player_set_dynamic_crossfade", player_set_dynamic_crossfade, state, engine,
                                     arg<bool>("enabled"), expected));
    table.add(async_blocking_command("player_set_smart_crossfade", player_set_smart_crossfade, state, engine,
                                     arg<bool>("enabled"), expected));
    table.add(async_blocking_command("player_set_gapless", player_set_gapless, state, engine, arg<bool>("enabled"), expected));
    // The argument is in seconds, although the row and the engine command hold milliseconds.
    table.add(async_blocking_command("player_set_crossfade", player_set_crossfade, state, engine, arg<double>("seconds"),
                                     expected));
    // The getters use the plain async form; the setters above, which store a row, use the blocking
    // one.
    table.add(async_command("player_get_automix", player_get_automix, engine));
    table.add(async_command("player_get_dynamic_crossfade", player_get_dynamic_crossfade, engine));
    table.add(async_command("player_get_smart_crossfade", player_get_smart_crossfade, engine));
}

}  // namespace larkspin::commands
