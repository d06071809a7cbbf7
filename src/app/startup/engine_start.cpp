#include "app/startup/engine_start.hpp"

#include "app/audio/analytics/start.hpp"
#include "app/audio/apply_settings.hpp"
#include "app/audio/decoder_host.hpp"
#include "app/audio/engine_output.hpp"
#include "app/audio/output_events.hpp"
#include "app/audio/output_revival.hpp"
#include "app/audio/paused_resume_point.hpp"
#include "app/audio/position_source.hpp"
#include "app/netlib/media_release.hpp"
#include "app/podcast/episode_stream.hpp"
#include "app/startup/podcast_setup.hpp"
#include "app/preferences/profile_setting_read.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/live/live_context.hpp"
#include "core/playback/live/current_timeshift.hpp"
#include "platform/alsa/alsa_device.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/pulse/default_device_watcher.hpp"
#include "platform/pulse/devices.hpp"
#include "platform/pulse/output_backend.hpp"
#include "platform/runtime/runtime.hpp"
#include "app/preferences/setting_read.hpp"

namespace larkspin::startup {

void load_startup_settings(AppState& state, audio::AudioEngine& engine) {
    auto leased = state.profile_pool();
    if (!leased) return;
    settings::apply_player_settings(**leased, engine);
}

audio::OutputChoice read_output_choice(AppState& state) {
    audio::OutputChoice choice;
    auto leased = state.profile_pool();
    if (!leased) return choice;
    auto& pool = **leased;
    auto device = settings::read_setting_or_default(pool, preferences::setting::output_device.key);
    if (device && !device->empty())
        choice.preferred_device = std::move(*device);
    auto exclusive = settings::read_setting_or_default(pool, preferences::setting::exclusive_output.key);
    if (!exclusive) exclusive = settings::read_setting_or_default(pool, preferences::setting::wasapi_exclusive.key);
    choice.exclusive = preferences::switch_of(preferences::setting::exclusive_output, exclusive);
    return choice;
}

// Saves on the blocking pool, so the rebuild never waits for the database; only
// when a profile is active and its slot is free right now.
namespace {

audio::PausedPointSaver paused_point_saver(const std::shared_ptr<AppState>& state,
                                    const std::shared_ptr<runtime::Runtime>& pool) {
    if (!state || !pool) return {};
    return [weak = std::weak_ptr<AppState>(state), weak_pool = std::weak_ptr<runtime::Runtime>(pool)](
               output::PausedResumePoint point) {
        const auto app_state = weak.lock();
        const auto runtime = weak_pool.lock();
        if (!app_state || !runtime) return;
        const auto peek = app_state->profile_slot().try_active_profile_id();
        if (peek.busy || !peek.id) return;
        runtime->spawn_blocking([weak, point, profile_id = *peek.id] {
            if (const auto s = weak.lock())
                resume::save_paused_resume_point(*s, profile_id, point.track_id, point.position_ms);
        });
    };
}

// The default-device follower on PulseAudio's device events.
std::shared_ptr<void> follow_default_device(std::function<void(output::OutputEvent)> on_event) {
    return std::make_shared<default_device::WatcherHandle>(
        default_device::spawn_watcher([on_event = std::move(on_event)](default_device::DeviceChange change) {
            on_event(change == default_device::DeviceChange::DefaultChanged ? output::OutputEvent::DefaultChanged
                                                                            : output::OutputEvent::EndpointArrived);
        }));
}

}  // namespace

std::shared_ptr<audio::AudioEngine> start_engine(const framework::AppHandle& app, const std::shared_ptr<AppState>& state) {
    auto [tx, rx] = audio::command_channel();
    // The analytics task sends the next track's load on a sending end of its own.
    audio::AnalyticsSender analytics_tx = analytics::start_analytics(app, tx);
    audio::EngineHooks hooks;
    hooks.emit = [events = app.events](std::string_view name, std::string payload) {
        if (events) events->emit(name, std::move(payload));
    };
    // The live station now playing: pausing keeps it receiving, stopping or
    // loading something else closes it.
    auto current_station = std::make_shared<live::CurrentTimeshift>();
    // Network reads of the source that ends are let go as well, so a stalled
    // share never holds the decoder. At exit they are let go first: the exit
    // waits on the decoder within a short budget, and a decoder held in a read
    // from a share should be on its way out before the station is closed.
    hooks.end_current_source = [current_station](audio::SourceEnd why) {
        if (why == audio::SourceEnd::Exiting) {
            netlib::media::bump_generation();
            current_station->close();
        } else {
            current_station->close();
            netlib::media::bump_generation();
        }
        podcast::stream::stop_current_stream();
    };
    hooks.paused_changed = [current_station](bool paused) { current_station->set_paused(paused); };
    hooks.save_paused_point = paused_point_saver(state, app.runtime);
    // Set further down, after the output switch is made; a play command then opens
    // the output when none is open.
    auto revival_cell = std::make_shared<std::weak_ptr<audio::OutputRevival>>();
    hooks.ensure_output = [revival_cell]() -> tl::expected<void, CoreError> {
        if (const auto revival = revival_cell->lock()) return revival->revive();
        return {};
    };
    auto engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(), std::move(hooks));
    netlib::media::bump_generation();

    const audio::OutputChoice choice = state ? read_output_choice(*state) : audio::OutputChoice{};
    // The same queries serve the output rebuilds and the device commands.
    const output::DeviceQueries devices = output::system_device_queries();
    const auto emit = audio::output_event_emitter(app, engine->state_handle());
    auto out = std::make_shared<audio::EngineOutput>(
        audio::start_output(engine, pulse::system_output_backends(), devices, emit, choice, follow_default_device,
                     paused_point_saver(state, app.runtime)));

    // The stations' ingest threads, stopped after the decoder at exit.
    auto ingests = std::make_shared<live::IngestThreads>();
    auto host = audio::make_decoder_host(app, engine, out);
    auto revival = std::make_shared<audio::OutputRevival>(engine, out);
    *revival_cell = revival;
    // The decoder runs with or without an output, so that settings, pauses and
    // seeks sent before a sound server is reached take effect; it is handed the
    // ring of an output opened later. A decoder that cannot start leaves nobody
    // to feed an output, and the closed channel refuses every command.
    if (!audio::start_decoder(engine, std::move(rx), std::move(host), std::move(analytics_tx)))
        out->slot->close();
    else if (!out->slot->has_output())
        audio::OutputRevival::retry_on(revival, *out->tasks);

    if (state) {
        load_startup_settings(*state, *engine);
        state->set_playback_position_source(std::make_shared<audio::EnginePositionSource>(engine->state_handle()));
    }
    if (app.state) {
        app.state->manage(engine);
        app.state->manage(out->slot);
        app.state->manage(out->rebuilds);
        app.state->manage(out);
        app.state->manage(revival);
        app.state->manage(current_station);
        app.state->manage(ingests);
        // The device commands list PulseAudio's devices and probe ALSA's.
        app.state->manage(std::make_shared<output::DeviceQueries>(devices));
        app.state->manage(std::make_shared<exclusive::DeviceSystemFactory>(alsa::device_system()));
    }
    return engine;
}

}  // namespace larkspin::startup
