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

#include "app/commands/player/float_argument.hpp"
#include "app/commands/player/player_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/player/setting_save_apply.hpp"
#include "app/podcast/episode_playback.hpp"
#include "app/podcast/playback_services.hpp"
#include "app/podcast/server/server_play.hpp"
#include "app/preferences/setting_table.hpp"
#include "app/preferences/setting_value_text.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"

namespace larkspin::commands {

namespace {

constexpr std::string_view kTempoSpeedKey = preferences::setting::playback_speed.key;
constexpr std::string_view kTempoPitchKey = preferences::setting::pitch_semitones.key;
constexpr std::string_view kTempoKeepPitchKey = preferences::setting::keep_pitch.key;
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

// The podcast queue's current item: while it has one, a speed change belongs to
// that episode's channel and the music speed setting stays as it is. The queue
// decides, not the engine: an episode that has not started yet, or one that
// stopped, still takes the change for its channel.
std::optional<queue::PodcastQueueItem> tempo_podcast_item(const podcast::PlaybackServices* services) {
    return services ? services->queue->current() : std::nullopt;
}

tl::expected<void, AppError> tempo_set_episode_speed(const podcast::PlaybackServices& services,
                                                     const podcast::server::ServerPlayback* server,
                                                     const queue::PodcastQueueItem& item,
                                                     std::optional<std::int64_t> expected, float speed) {
    if (expected && *expected != item.profile_id)
        return tl::unexpected(AppError::other(std::string(kTempoPodcastProfileChanged)));
    if (const auto* local = item.home.local())
        return podcast::playback::set_channel_speed(services, local->channel_id, static_cast<double>(speed));
    if (const auto* ref = item.home.server(); ref && server)
        return podcast::server::set_server_channel_speed(services, *server, *ref, speed);
    // A server-held episode without the companion-server playback in this run
    // has no table to keep its speed in; the engine still takes it.
    if (auto sent = services.engine->send(audio::AudioCmd{audio::AudioCmd::SetEpisodeSpeed{speed}}); !sent)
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

tl::expected<void, AppError> player_set_speed(std::shared_ptr<AppState> state,
                                             std::shared_ptr<audio::AudioEngine> engine,
                                             std::shared_ptr<framework::AppHandle> app,
                                             double value, std::optional<std::int64_t> expected_profile_id) {
    // Larger of 0.5 and the value first: an infinity clamps like any other value.
    const float speed = std::min(std::max(audio::kMinSpeed, float_argument(value)), audio::kMaxSpeed);
    const auto services = app && app->state ? app->state->try_get<podcast::PlaybackServices>() : nullptr;
    if (const auto item = tempo_podcast_item(services.get())) {
        const auto server = app->state->try_get<podcast::server::ServerPlayback>();
        return tempo_set_episode_speed(*services, server.get(), *item, expected_profile_id, speed);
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
                                     inject<audio::AudioEngine>("engine"), app_param, arg<double>("value"),
                                     arg<std::optional<std::int64_t>>("expectedProfileId")));
    table.add(async_blocking_command("player_set_pitch_semitones", player_set_pitch_semitones, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), arg<std::int32_t>("value"),
                                     arg<std::optional<std::int64_t>>("expectedProfileId")));
    table.add(async_blocking_command("player_set_keep_pitch", player_set_keep_pitch, inject<AppState>("state"),
                                     inject<audio::AudioEngine>("engine"), arg<bool>("enabled"),
                                     arg<std::optional<std::int64_t>>("expectedProfileId")));
}

}  // namespace larkspin::commands
