// The tempo and pitch commands. A setter stores its value for the active profile
// and then applies it to the engine, but only while the profile it stored to is
// still the active one: a value stored into a profile that was switched away
// meanwhile is picked up by that profile's next settings load instead. The
// getters read the engine's values, never the database.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands/player/player_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/player/setting_save_apply.hpp"
#include "app/podcast/playback_services.hpp"
#include "app/podcast/server/server_play.hpp"
#include "app/preferences/setting_value_text.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"

namespace larkspin::commands {

namespace {

constexpr std::string_view kTempoSpeedKey = "audio.playback_speed";
constexpr std::string_view kTempoPitchKey = "audio.pitch_semitones";
constexpr std::string_view kTempoKeepPitchKey = "audio.keep_pitch";
constexpr std::string_view kTempoPodcastProfileChanged = "podcast: profile_changed";
constexpr std::int32_t kTempoMaxPitch = 12;

// The engine's send of one setting command as a setter's apply step.
template <class Command>
player::SettingApply tempo_send(audio::AudioEngine& engine, Command command) {
    return [&engine, command]() -> tl::expected<void, AppError> {
        if (auto sent = engine.send(audio::AudioCmd{command}); !sent) return tl::unexpected(AppError(sent.error()));
        return {};
    };
}

tl::expected<void, AppError> tempo_store(const AppState& state, std::optional<std::int64_t> expected,
                                         player::SettingEntry entry, const player::SettingApply& apply) {
    const player::SettingEntry entries[] = {std::move(entry)};
    return player::save_and_apply(state, expected, entries, apply);
}

// Whether a source's own speed (a podcast episode's) is what plays: a load with
// an own speed is current, or that speed is still in force.
bool tempo_episode_speed_in_charge(const audio::PlaybackState& playback) {
    if (playback.episode_speed_active.load()) return true;
    const auto load = playback.current_load();
    return load && load->info.own_speed.has_value();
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

std::optional<float> player_get_speed(std::shared_ptr<audio::AudioEngine> engine) {
    const float speed = engine->state().speed.load();
    if (!std::isfinite(speed)) return std::nullopt;
    return speed;
}

std::int32_t player_get_pitch_semitones(std::shared_ptr<audio::AudioEngine> engine) {
    return engine->state().pitch_semitones.load();
}

bool player_get_keep_pitch(std::shared_ptr<audio::AudioEngine> engine) { return engine->state().keep_pitch.load(); }

// The podcast queue's current entry when the companion server holds it: its
// speed is kept for its server channel during this run.
const queue::ServerEpisodeRef* tempo_server_entry(const std::optional<queue::PodcastQueueItem>& current) {
    return current ? current->home.server() : nullptr;
}

tl::expected<void, AppError> player_set_speed(std::shared_ptr<AppState> state,
                                             std::shared_ptr<audio::AudioEngine> engine,
                                             std::shared_ptr<framework::AppHandle> app,
                                             float value, std::optional<std::int64_t> expected_profile_id) {
    // Larger of 0.5 and the value first: an infinity clamps like any other value.
    const float speed = std::min(std::max(audio::kMinSpeed, value), audio::kMaxSpeed);
    if (tempo_episode_speed_in_charge(engine->state())) {
        const auto services = app && app->state ? app->state->try_get<podcast::PlaybackServices>() : nullptr;
        const auto server = app && app->state ? app->state->try_get<podcast::server::ServerPlayback>() : nullptr;
        const auto current = services ? services->queue->current() : std::nullopt;
        if (const auto* ref = tempo_server_entry(current); ref && server)
            return podcast::server::set_server_channel_speed(*services, *server, *ref, speed);
        return tempo_set_episode_speed(*state, *engine, expected_profile_id, speed);
    }
    return tempo_store(*state, expected_profile_id,
                       {std::string(kTempoSpeedKey), preferences::float_text(speed), preferences::SettingValueType::String},
                       tempo_send(*engine, audio::AudioCmd::SetSpeed{speed}));
}

tl::expected<void, AppError> player_set_pitch_semitones(std::shared_ptr<AppState> state,
                                                 std::shared_ptr<audio::AudioEngine> engine, std::int32_t value,
                                                 std::optional<std::int64_t> expected_profile_id) {
    const std::int32_t semitones = std::min(std::max(value, -kTempoMaxPitch), kTempoMaxPitch);
    return tempo_store(*state, expected_profile_id,
                       {std::string(kTempoPitchKey), std::to_string(semitones), preferences::SettingValueType::Int},
                       tempo_send(*engine, audio::AudioCmd::SetPitchSemitones{semitones}));
}

tl::expected<void, AppError> player_set_keep_pitch(std::shared_ptr<AppState> state,
                                            std::shared_ptr<audio::AudioEngine> engine, bool enabled,
                                            std::optional<std::int64_t> expected_profile_id) {
    return tempo_store(*state, expected_profile_id,
                       {std::string(kTempoKeepPitchKey), std::string(preferences::bool_text(enabled)),
                        preferences::SettingValueType::Bool},
                       tempo_send(*engine, audio::AudioCmd::SetKeepPitch{enabled}));
}

}  // namespace

void register_player_tempo_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_command("player_get_speed", player_get_speed, inject<audio::AudioEngine>("engine")));
    table.add(async_command("player_get_pitch_semitones", player_get_pitch_semitones, inject<audio::AudioEngine>("engine")));
    table.add(
        async_command("player_get_keep_pitch", player_get_keep_pitch, inject<audio::AudioEngine>("engine")));
    table.add(async_blocking_command("player_set_speed", player_set_speed, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), app_param, arg<float>("value"),
                                     arg<std::optional<std::int64_t>>("expectedProfileId")));
    table.add(async_blocking_command("player_set_pitch_semitones", player_set_pitch_semitones, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), arg<std::int32_t>("value"),
                                     arg<std::optional<std::int64_t>>("expectedProfileId")));
    table.add(async_blocking_command("player_set_keep_pitch", player_set_keep_pitch, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), arg<bool>("enabled"),
                                     arg<std::optional<std::int64_t>>("expectedProfileId")));
}

}  // namespace larkspin::commands
