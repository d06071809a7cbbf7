// The sound setting commands. Each stores its rows in the active profile and
// applies the value to the running engine; the loudness ones then tell the
// interface to re-read what it shows about loudness.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/player/player_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/player/audio_settings.hpp"
#include "app/player/loudness_changed.hpp"
#include "app/player/setting_save_apply.hpp"
#include "app/preferences/player_settings.hpp"
#include "app/preferences/setting_table.hpp"
#include "app/preferences/setting_value_text.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::commands {

namespace {

using player::SettingEntry;
using player::entry_of;
namespace setting = preferences::setting;
using ExpectedProfile = std::optional<std::int64_t>;
using SoundResult = tl::expected<void, AppError>;

// Takes sound settings from the interface, brings each into its permitted range, and has it both
// stored and put into effect. A setter first normalizes its argument, then builds the rows to
// store and a closure that updates the engine, and gives both to player::save_and_apply. Rows and
// closure use the same normalized value, so what is stored agrees with what is heard. Depending on
// the setting, the closure calls an engine method, sends it a command or writes a field of its
// shared state. The replay gain and normalize setters go through save_apply_announce; two further
// commands only read.
constexpr double kSoundGainLimitDb = 15.0;

// Gives the on/off settings one common spelling in the stored rows.
SettingEntry sound_switch_entry(const preferences::Setting& row, bool on) {
    return entry_of(row, std::string(preferences::bool_text(on)));
}

// An engine send answered as the command's error.
SoundResult sound_sent(tl::expected<void, CoreError> sent) {
    // Wraps the engine's CoreError in the AppError that commands answer with. Because the result
    // is already a SoundResult, closures that return this call need no explicit return type.
    if (!sent) return tl::unexpected(AppError(std::move(sent.error())));
    return {};
}

// Runs the store and apply and, when both went through, tells the interface.
SoundResult save_apply_announce(const AppState& state, ExpectedProfile expected,
                                std::span<const SettingEntry> entries, const player::SettingApply& apply,
                                const framework::AppHandle& app) {
    // An error is passed on without an announcement, so the interface re-reads its loudness
    // display only after a complete change.
    auto done = player::save_and_apply(state, expected, entries, apply);
    if (done) player::emit_loudness_changed(app);
    return done;
}

// NaN counts as 0; everything else, infinities included, is held within ±15 dB.
// The gain arrives as a double so that a number past the float range (infinite
// as a float) is clamped too instead of being refused.
float sound_clamped_gain(double db) {
    // NaN is tested first because std::clamp would hand it back unchanged. Clamping happens on the
    // double, before the narrowing, so the cast always sees a value a float can hold: 1e300
    // becomes 15, -40 becomes -15 and 6.5 stays 6.5.
    return std::isnan(db) ? 0.0F : static_cast<float>(std::clamp(db, -kSoundGainLimitDb, kSoundGainLimitDb));
}

// An unknown word is not an error: "Album" with a capital falls through to Auto, just as an empty
// text does.
preferences::ReplayGainMode sound_mode_from(const std::string& word) {
    if (word == "track") return preferences::ReplayGainMode::Track;
    if (word == "album") return preferences::ReplayGainMode::Album;
    return preferences::ReplayGainMode::Auto;
}

// The inverse of sound_mode_from. Text to be stored is made from the parsed mode, so only these
// three words can reach the row.
const char* sound_mode_word(preferences::ReplayGainMode mode) {
    switch (mode) {
        case preferences::ReplayGainMode::Track: return "track";
        case preferences::ReplayGainMode::Album: return "album";
        case preferences::ReplayGainMode::Auto: break;
    }
    return "auto";
}

// Any count other than the two larger ones becomes 256: 2048 stays, while 0, 512 and 4096 all end
// as 256.
std::uint32_t sound_dsd_taps(std::uint32_t taps) { return taps == 1024 || taps == 2048 ? taps : 256; }

SoundResult player_set_replaygain(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                           std::shared_ptr<framework::AppHandle> app, bool enabled, ExpectedProfile expected) {
    const std::array entries{sound_switch_entry(setting::replaygain, enabled)};
    // Captures by reference, which is enough because the closure is handed to a call made while
    // this function's parameters are still alive.
    const auto apply = [&] {
        return sound_sent(engine->set_replay_gain(enabled));
    };
    return save_apply_announce(*state, expected, entries, apply, *app);
}

SoundResult player_set_replaygain_mode(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                                std::shared_ptr<framework::AppHandle> app, std::string mode, ExpectedProfile expected) {
    // Parsed once and used twice, for the row and for the engine. A call with "loud" therefore
    // stores "auto" and also runs as Auto.
    const auto chosen = sound_mode_from(mode);
    const std::array entries{entry_of(setting::replaygain_mode, sound_mode_word(chosen))};
    return save_apply_announce(*state, expected, entries, [&]() -> SoundResult {
        // The shared state holds the mode as an 8-bit number, hence the cast; code reading it must
        // convert back to the same enumeration.
        engine->state().replaygain_mode.store(static_cast<std::uint8_t>(chosen));
        return {};
    }, *app);
}

SoundResult player_set_replaygain_options(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                                   std::shared_ptr<framework::AppHandle> app, double preamp_db, double fallback_db,
                                   bool prevent_clipping, ExpectedProfile expected) {
    // Clamped before the rows are built, and the row text is made from the clamped floats. A
    // preamp of 20 with a NaN fallback is thus stored and applied as 15 and 0.
    const float preamp = sound_clamped_gain(preamp_db);
    const float fallback = sound_clamped_gain(fallback_db);
    // All three rows go into one save_and_apply call, so the command has a single outcome and
    // makes a single announcement for the group.
    const std::array entries{
        entry_of(setting::replaygain_preamp, preferences::float_text(preamp)),
        entry_of(setting::replaygain_fallback, preferences::float_text(fallback)),
        sound_switch_entry(setting::replaygain_prevent_clipping, prevent_clipping)};
    // The closure needs its written return type, since a bare {} gives the compiler nothing to
    // deduce from. Plain stores report no failure, so it always answers success.
    return save_apply_announce(*state, expected, entries, [&]() -> SoundResult {
        auto& s = engine->state();
        s.replaygain_preamp_db.store(preamp);
        s.replaygain_fallback_db.store(fallback);
        s.replaygain_prevent_clipping.store(prevent_clipping);
        return {};
    }, *app);
}

SoundResult player_set_normalize(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                          std::shared_ptr<framework::AppHandle> app, bool enabled, ExpectedProfile expected) {
    const std::array entries{sound_switch_entry(setting::normalize, enabled)};
    const auto apply = [&] {
        // Unlike a plain store this can fail, and the failure becomes the command's answer in
        // place of the announcement.
        return sound_sent(engine->set_normalize(enabled));
    };
    return save_apply_announce(*state, expected, entries, apply, *app);
}

SoundResult player_set_dsd_dop(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine, bool enabled,
                        ExpectedProfile expected) {
    const std::array entries{sound_switch_entry(setting::dsd_dop, enabled)};
    // Calls save_and_apply directly, without the loudness announcement, which is why this setter
    // takes no app handle.
    return player::save_and_apply(*state, expected, entries, [&]() -> SoundResult {
        engine->state().dsd_dop.store(enabled);
        return {};
    });
}

SoundResult player_set_dsd_precision(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                              std::uint32_t taps, ExpectedProfile expected) {
    // The corrected count goes into both the row and the engine state, so an unsupported request
    // is replaced, not refused.
    const auto chosen = sound_dsd_taps(taps);
    const std::array entries{entry_of(setting::dsd_precision, preferences::int_text(chosen))};
    return player::save_and_apply(*state, expected, entries, [&]() -> SoundResult {
        engine->state().dsd_precision.store(chosen);
        return {};
    });
}

SoundResult player_set_balance(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                        std::int32_t value, ExpectedProfile expected) {
    // Out-of-range values are pulled to the nearest end: -250 becomes -100, and 0 is the middle of
    // the range.
    const auto chosen = std::clamp(value, -100, 100);
    const std::array entries{entry_of(setting::balance, preferences::int_text(chosen))};
    // The value travels to the engine as a command, and a send that fails is answered as the error
    // of the whole call.
    return player::save_and_apply(*state, expected, entries,
                                  [&] { return sound_sent(engine->send(audio::AudioCmd::SetBalance{chosen})); });
}

SoundResult player_set_stereo_width(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                             std::int32_t value, ExpectedProfile expected) {
    // The range starts at zero here, unlike balance: -5 becomes 0, 250 becomes 200, and 100 lies
    // halfway.
    const auto chosen = std::clamp(value, 0, 200);
    const std::array entries{entry_of(setting::stereo_width, preferences::int_text(chosen))};
    return player::save_and_apply(*state, expected, entries,
                                  [&] { return sound_sent(engine->send(audio::AudioCmd::SetStereoWidth{chosen})); });
}

SoundResult player_set_mono(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine, bool enabled,
                     ExpectedProfile expected) {
    const std::array entries{sound_switch_entry(setting::mono, enabled)};
    return player::save_and_apply(*state, expected, entries,
                                  [&] { return sound_sent(engine->send(audio::AudioCmd::SetMono{enabled})); });
}

SoundResult player_set_visualizer(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine, bool enabled,
                           ExpectedProfile expected) {
    const std::array entries{sound_switch_entry(setting::visualizer, enabled)};
    return player::save_and_apply(*state, expected, entries, [&]() -> SoundResult {
        // Writes the same flag that player_get_visualizer reads.
        engine->state().visualizer.store(enabled);
        return {};
    });
}

// Answers the engine's current flag and does not consult the stored row, so it needs no profile
// and has no error to report.
bool player_get_visualizer(std::shared_ptr<audio::AudioEngine> engine) { return engine->state().visualizer.load(); }

player::AudioSettings player_get_audio_settings(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine) {
    // Reads from both the app state and the engine. The return type carries no error, so a caller
    // cannot learn of a failed read from this answer.
    return player::read_audio_settings(*state, *engine);
}

}  // namespace

void register_player_sound_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // These descriptors are shared by the registrations below. The setters all take the expected
    // profile as their last parameter, so this one has to close each of their lists.
    constexpr auto expected = arg<ExpectedProfile>("expectedProfileId");
    const auto state = inject<AppState>("state");
    const auto engine = inject<audio::AudioEngine>("engine");
    // The setters that announce loudness changes take the app handle third, between the engine and
    // their values; the other setters have no such slot.
    table.add(async_blocking_command("player_set_replaygain", player_set_replaygain, state, engine, app_param,
                                     arg<bool>("enabled"), expected));
    table.add(async_blocking_command("player_set_replaygain_mode", player_set_replaygain_mode, state, engine, app_param,
                                     arg<std::string>("mode"), expected));
    // Preamp and fallback are both doubles, so exchanging their names would compile and silently
    // swap the two gains.
    table.add(async_blocking_command("player_set_replaygain_options", player_set_replaygain_options, state, engine,
                                     app_param, arg<double>("preampDb"), arg<double>("fallbackDb"),
                                     arg<bool>("preventClipping"), expected));
    table.add(async_blocking_command("player_set_normalize", player_set_normalize, state, engine, app_param,
                                     arg<bool>("enabled"), expected));
    table.add(async_blocking_command("player_set_dsd_dop", player_set_dsd_dop, state, engine, arg<bool>("enabled"), expected));
    table.add(async_blocking_command("player_set_dsd_precision", player_set_dsd_precision, state, engine,
                                     arg<std::uint32_t>("taps"), expected));
    table.add(async_blocking_command("player_set_balance", player_set_balance, state, engine, arg<std::int32_t>("value"),
                                     expected));
    table.add(async_blocking_command("player_set_stereo_width", player_set_stereo_width, state, engine,
                                     arg<std::int32_t>("value"), expected));
    table.add(async_blocking_command("player_set_mono", player_set_mono, state, engine, arg<bool>("enabled"), expected));
    table.add(async_blocking_command("player_set_visualizer", player_set_visualizer, state, engine, arg<bool>("enabled"),
                                     expected));
    // Registered with async_command, unlike its neighbours: it only loads one flag and waits for
    // neither the database nor a lock.
    table.add(async_command("player_get_visualizer", player_get_visualizer, engine));
    table.add(async_blocking_command("player_get_audio_settings", player_get_audio_settings, state, engine));
}

}  // namespace larkspin::commands
