// The tempo and pitch commands. A setter stores its value for the active profile
// and then applies it to the engine, but only while the profile it stored to is
// still the active one: a value stored into a profile that was switched away
// meanwhile is picked up by that profile's next settings load instead. The
// getters read the engine's values, never the database.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands/player_tempo_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/setting_upsert.hpp"
#include "core/logging/log.hpp"

namespace larkspin::commands {

namespace {

constexpr std::string_view kTempoSettingsLogTarget = "larkspin::settings";
constexpr std::string_view kTempoSpeedKey = "audio.playback_speed";
constexpr std::string_view kTempoPitchKey = "audio.pitch_semitones";
constexpr std::string_view kTempoKeepPitchKey = "audio.keep_pitch";
constexpr std::string_view kTempoPodcastProfileChanged = "podcast: profile_changed";
constexpr std::int32_t kTempoMaxPitch = 12;

struct TempoSetting {
    std::string_view key;
    std::string value;
    std::string_view value_type;
};

// The shortest plain decimal text that reads back as the same float: 1 for 1.0,
// 1.25, 0.5; never an exponent for the speeds stored here.
std::string tempo_float_text(float value) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

// Stores `setting` for the expected (or, with none expected, the active) profile,
// then runs `apply` when that profile is still active; with no profile open and
// none expected nothing is stored and `apply` runs while still none is open. The
// switch lock is held across the check and the apply, so a profile switch cannot
// come between them.
tl::expected<void, AppError> tempo_save_and_apply(const AppState& state, std::optional<std::int64_t> expected,
                                                  const TempoSetting& setting,
                                                  const std::function<tl::expected<void, CoreError>()>& apply) {
    std::optional<std::int64_t> stored_to;
    {
        auto leased = state.profile_pool_for(expected);
        if (!leased && !(leased.error().as<AppError::NoActiveProfile>() && !expected))
            return tl::unexpected(leased.error());
        if (leased) {
            auto done = db::upsert_profile_setting(*leased->first, setting.key, setting.value, setting.value_type,
                                                   clock::now_ms());
            if (!done) {
                log::warn(kTempoSettingsLogTarget, "profile setting not saved",
                          {{"key", setting.key}, {"err", done.error().message}});
                return tl::unexpected(AppError(done.error()));
            }
            stored_to = leased->second;
        }
    }
    std::lock_guard switching(state.profile_switch_lock());
    const auto active = state.active_profile_id();
    const std::optional<std::int64_t> active_id = active ? std::optional(*active) : std::nullopt;
    if (active_id != stored_to) return {};
    if (auto applied = apply(); !applied) return tl::unexpected(AppError(applied.error()));
    return {};
}

// Whether a podcast episode's own speed is what plays: its load is current, or
// its speed is still in force.
bool tempo_episode_speed_in_charge(const audio::PlaybackState& playback) {
    if (playback.episode_speed_active.load()) return true;
    const auto load = playback.current_load();
    return load && load->kind == audio::DecoderLoad::Kind::Episode;
}

// A speed change while an episode plays belongs to that episode: the music speed
// setting stays as it is.
tl::expected<void, AppError> tempo_set_episode_speed(const AppState& state, audio::AudioEngine& engine,
                                               std::optional<std::int64_t> expected, float speed) {
    if (expected) {
        const auto active = state.active_profile_id();
        if (!active || *active != *expected)
            return tl::unexpected(AppError::other(std::string(kTempoPodcastProfileChanged)));
    }
    if (auto sent = engine.send(audio::AudioCmd{audio::AudioCmd::SetEpisodeSpeed{speed}}); !sent)
        return tl::unexpected(AppError(sent.error()));
    return {};
}

std::optional<float> tempo_get_speed(std::shared_ptr<audio::AudioEngine> engine) {
    const float speed = engine->state().speed.load();
    if (!std::isfinite(speed)) return std::nullopt;
    return speed;
}

std::int32_t tempo_get_pitch(std::shared_ptr<audio::AudioEngine> engine) {
    return engine->state().pitch_semitones.load();
}

bool tempo_get_keep_pitch(std::shared_ptr<audio::AudioEngine> engine) { return engine->state().keep_pitch.load(); }

tl::expected<void, AppError> tempo_set_speed(std::shared_ptr<AppState> state,
                                             std::shared_ptr<audio::AudioEngine> engine,
                                             float value, std::optional<std::int64_t> expected_profile_id) {
    // Larger of 0.5 and the value first: an infinity clamps like any other value.
    const float speed = std::min(std::max(0.5F, value), 2.0F);
    if (tempo_episode_speed_in_charge(engine->state()))
        return tempo_set_episode_speed(*state, *engine, expected_profile_id, speed);
    return tempo_save_and_apply(*state, expected_profile_id, {kTempoSpeedKey, tempo_float_text(speed), "string"},
                                [&] { return engine->send(audio::AudioCmd{audio::AudioCmd::SetSpeed{speed}}); });
}

tl::expected<void, AppError> tempo_set_pitch(std::shared_ptr<AppState> state,
                                                 std::shared_ptr<audio::AudioEngine> engine, std::int32_t value,
                                                 std::optional<std::int64_t> expected_profile_id) {
    const std::int32_t semitones = std::min(std::max(value, -kTempoMaxPitch), kTempoMaxPitch);
    return tempo_save_and_apply(
        *state, expected_profile_id, {kTempoPitchKey, std::to_string(semitones), "int"},
        [&] { return engine->send(audio::AudioCmd{audio::AudioCmd::SetPitchSemitones{semitones}}); });
}

tl::expected<void, AppError> tempo_set_keep_pitch(std::shared_ptr<AppState> state,
                                            std::shared_ptr<audio::AudioEngine> engine, bool enabled,
                                            std::optional<std::int64_t> expected_profile_id) {
    return tempo_save_and_apply(*state, expected_profile_id, {kTempoKeepPitchKey, enabled ? "true" : "false", "bool"},
                                [&] { return engine->send(audio::AudioCmd{audio::AudioCmd::SetKeepPitch{enabled}}); });
}

}  // namespace

void register_player_tempo_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_command("player_get_speed", tempo_get_speed, inject<audio::AudioEngine>("engine")));
    table.add(async_command("player_get_pitch_semitones", tempo_get_pitch, inject<audio::AudioEngine>("engine")));
    table.add(
        async_command("player_get_keep_pitch", tempo_get_keep_pitch, inject<audio::AudioEngine>("engine")));
    table.add(async_blocking_command("player_set_speed", tempo_set_speed, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), arg<float>("value"),
                                     arg<std::optional<std::int64_t>>("expectedProfileId")));
    table.add(async_blocking_command("player_set_pitch_semitones", tempo_set_pitch, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), arg<std::int32_t>("value"),
                                     arg<std::optional<std::int64_t>>("expectedProfileId")));
    table.add(async_blocking_command("player_set_keep_pitch", tempo_set_keep_pitch, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), arg<bool>("enabled"),
                                     arg<std::optional<std::int64_t>>("expectedProfileId")));
}

}  // namespace larkspin::commands
