#include "app/audio/decoder_host.hpp"
#include "app/queue/detached_queues.hpp"

#include "app/audio/engine_output.hpp"
#include "core/audio/decoder/support.hpp"
#include "app/audio/radio_metadata.hpp"
#include "app/audio/url_source.hpp"
#include "app/netlib/media_release.hpp"
#include "app/netlib/track_availability.hpp"
#include "app/preferences/offline.hpp"
#include "core/audio/decoder/thread.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/live/http_station.hpp"
#include "core/audio/live/open_stream.hpp"
#include "core/playback/live/stream_tags.hpp"
#include "app/discord_presence/presence.hpp"
#include "platform/media_controls/handle.hpp"
#include "platform/power/worker.hpp"
#include "core/playback/live/timeshift_reader.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/managed_state.hpp"

namespace larkspin::audio {
namespace {

// The record goes through the now-playing slot once start-up registered it, else
// straight to the interface.
void publish_record(const std::shared_ptr<framework::EventBus>& events,
                    const std::weak_ptr<framework::ManagedState>& weak_state, const RadioMetadata& record) {
    const auto state = weak_state.lock();
    framework::AppHandle emitter;
    emitter.events = events;
    if (const auto slot = state ? state->try_get<radio_metadata::RadioSlot>() : nullptr)
        radio_metadata::publish(emitter, *slot, record);
    else
        emitter.emit(kRadioMetadataEvent, record_json(record));
}

// A live station: the ingest thread fills its time-shift buffer, the decoder
// reads the buffer through the forward-only reader.
UrlOpen live_opener(const framework::AppHandle& app, std::shared_ptr<live::CurrentTimeshift> current,
                   std::shared_ptr<live::IngestThreads> ingests) {
    const std::weak_ptr<framework::ManagedState> weak_state = app.state;
    auto publish = [events = app.events, weak_state](const RadioMetadata& record) {
        publish_record(events, weak_state, record);
    };
    return [events = app.events, weak_state, publish = std::move(publish), current = std::move(current),
            ingests = std::move(ingests)](const decoder::UrlRequest& request)
               -> tl::expected<decoder::UrlSource, std::string> {
        live::LiveContext context;
        context.emit = [events](std::string_view name, std::string payload) {
            if (events) events->emit(name, std::move(payload));
        };
        context.track_id = request.track_id;
        context.url = request.url;
        context.station_name = request.title;
        context.station_artist = request.artist;
        context.station_artwork = request.artwork_url;
        context.offline = [] { return offline::is_offline(); };
        context.publish_radio = publish;
        context.current = current;
        context.player_paused = [] { return engine_paused().load(std::memory_order_relaxed); };
        context.open_station = live::http_station_opener([] { return offline::is_offline(); });
        context.ingest_threads = ingests;
        if (const auto state = weak_state.lock())
            if (const auto timings = state->try_get<live::IngestTimings>()) context.timings = *timings;
        auto stream = live::open_stream(request.url, context);
        if (!stream) return tl::unexpected(stream.error());
        decoder::UrlSource source;
        source.reader = std::make_unique<live::TimeshiftReader>(stream->timeshift, stream->now_playing);
        source.format_hint = stream->format_hint;
        source.on_stream_tags = [state = stream->now_playing](std::optional<std::string> title,
                                                             std::optional<std::string> artist) {
            live::on_stream_tags(*state, std::move(title), std::move(artist));
        };
        return source;
    };
}

// Events through the application handle; the now-playing slot is registered
// after the engine starts and lives in the managed state that also keeps the
// engine: looked up weakly on every publication.
class AppDecoderEvents final : public decoder::DecoderEvents {
public:
    explicit AppDecoderEvents(const framework::AppHandle& app) : events_(app.events), state_(app.state) {}

    void emit(std::string_view name, std::string payload) const override {
        if (events_) events_->emit(name, std::move(payload));
    }

    // Every state but loading reaches the desktop: the keep-awake worker learns
    // whether music plays, the media controls show the state with its position.
    void playback_changed(audio::PlayerState state, std::uint64_t position_ms, std::uint64_t) const override {
        power::set_playing(state == audio::PlayerState::Playing);
        const auto managed = state_.lock();
        if (!managed) return;
        if (const auto controls = managed->try_get<media_controls::MediaControlsHandle>())
            controls->send_playback(static_cast<std::uint8_t>(state), position_ms);
        if (const auto presence = managed->try_get<discord_presence::DiscordPresence>())
            presence->set_state(static_cast<std::uint8_t>(state), position_ms);
    }

    void publish_now_playing(const RadioMetadata& record) const override { publish_record(events_, state_, record); }

    void clear_now_playing() const override {
        const auto managed = state_.lock();
        if (const auto slot = managed ? managed->try_get<radio_metadata::RadioSlot>() : nullptr) slot->clear();
    }

private:
    std::shared_ptr<framework::EventBus> events_;
    std::weak_ptr<framework::ManagedState> state_;
};

// The engine's output slot; without it (exit under way) a stream keeps the ring
// it has.
class EngineOutputControl final : public decoder::OutputControl {
public:
    EngineOutputControl(const std::shared_ptr<AudioEngine>& engine, const std::shared_ptr<EngineOutput>& output)
        : engine_(engine), output_(output) {}

    tl::expected<decoder::SwitchOutcome, std::string> switch_for_stream(
        std::optional<decoder::StreamFormat>& request) const override {
        const auto out = output_.lock();
        if (!out || !out->slot) return decoder::SwitchOutcome{};
        auto switched = out->slot->switch_for_stream(request);
        if (!switched) return tl::unexpected(switched.error().to_string());
        return std::move(*switched);
    }

    bool exclusive_engaged() const override {
        const auto en = engine_.lock();
        return en && en->exclusive_engaged.load();
    }

private:
    std::weak_ptr<AudioEngine> engine_;
    std::weak_ptr<EngineOutput> output_;
};

// The HTTP source, the live stations, the companion server's queue and the network
// library's checks.
class AppSourceServices final : public decoder::SourceServices {
public:
    AppSourceServices(const framework::AppHandle& app, UrlOpen open_live)
        : events_(app.events), state_(app.state), open_live_(std::move(open_live)) {}

    bool offline() const override { return offline::is_offline(); }

    std::optional<decoder::RemoteQueueEntry> remote_queue_entry() const override {
        const auto managed = state_.lock();
        const auto queues = managed ? managed->try_get<queue::DetachedQueues>() : nullptr;
        if (!queues) return std::nullopt;
        const auto details = queue::current_details(*queues->remote);
        if (!details.installed) return std::nullopt;
        decoder::RemoteQueueEntry entry;
        if (details.current) {
            entry.duration_ms = details.current->duration_ms;
            entry.artwork_hash = details.current->artwork_hash;
            entry.remote_track_id = details.current->id;
        }
        return entry;
    }

    tl::expected<decoder::UrlSource, std::string> open_http(const decoder::UrlRequest& request) const override {
        return open_url_source(request, [this](const RadioMetadata& record) { publish_record(events_, state_, record); });
    }

    bool live_streams() const override { return static_cast<bool>(open_live_); }

    tl::expected<decoder::UrlSource, std::string> open_live(const decoder::UrlRequest& request) const override {
        if (!open_live_) return tl::unexpected(std::string("no HTTP source in this build"));
        return open_live_(request);
    }

    std::uint64_t network_generation() const override { return netlib::media::generation(); }

    decoder::OpenFailure explain_open_failure(const std::string& path, const std::string& error) const override {
        std::string message = netlib::explain_open_failure(path, error);
        const bool lost = message != error;
        return decoder::OpenFailure{std::move(message), lost};
    }

private:
    std::shared_ptr<framework::EventBus> events_;
    std::weak_ptr<framework::ManagedState> state_;
    UrlOpen open_live_;
};

}  // namespace

std::shared_ptr<const decoder::DecoderHost> make_decoder_host(const framework::AppHandle& app,
                                                              const std::shared_ptr<AudioEngine>& engine,
                                                              const std::shared_ptr<EngineOutput>& output,
                                                              std::shared_ptr<live::CurrentTimeshift> current,
                                                              std::shared_ptr<live::IngestThreads> ingests) {
    auto host = std::make_shared<decoder::DecoderHost>();
    host->events = std::make_shared<AppDecoderEvents>(app);
    host->output = std::make_shared<EngineOutputControl>(engine, output);
    UrlOpen live;
    if (current && ingests) live = live_opener(app, std::move(current), std::move(ingests));
    host->sources = std::make_shared<AppSourceServices>(app, std::move(live));
    return host;
}

bool start_decoder(const std::shared_ptr<AudioEngine>& engine, CommandReceiver receiver,
                   std::shared_ptr<const decoder::DecoderHost> host, AnalyticsSender analytics) {
    decoder::DecoderHandles handles;
    handles.commands = std::move(receiver);
    handles.producer = engine->take_held_producer().value_or(RingProducer{});
    handles.shared = engine->state_handle();
    handles.host = std::move(host);
    handles.analytics = std::move(analytics);
    auto thread = decoder::spawn(std::move(handles));
    if (!thread) {
        log::error(AudioEngine::kLogTarget, "failed to spawn decoder thread", {{"err", thread.error()}});
        return false;
    }
    engine->adopt_decoder_thread(std::move(*thread));
    // An output opened between taking the producer and adopting the thread was
    // held for a decoder that did not yet run; hand it over now.
    if (auto late = engine->take_held_producer()) (void)engine->send_direct(AudioCmd::SwapProducer{std::move(*late)});
    return true;
}

}  // namespace larkspin::audio
