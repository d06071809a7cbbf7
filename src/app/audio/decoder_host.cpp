#include "app/audio/decoder_host.hpp"

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/audio/engine_output.hpp"
#include "app/audio/radio_metadata.hpp"
#include "core/audio/decoder/thread.hpp"
#include "core/audio/engine/engine.hpp"
#include "app/discord_presence/presence.hpp"
#include "platform/media_controls/handle.hpp"
#include "platform/power/worker.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/managed_state.hpp"

namespace larkspin::audio {
namespace {

void show_outside_file(const media_controls::MediaControlsHandle& controls, const RadioMetadata& record) {
    std::optional<std::filesystem::path> artwork;
    if (record.artwork_url) artwork = std::filesystem::path(*record.artwork_url);
    std::string title = record.title.value_or("");
    if (title.empty() && record.file_path) title = std::filesystem::path(*record.file_path).stem().string();
    controls.send_metadata(std::move(title), record.artist, std::nullopt, artwork,
                           static_cast<std::uint64_t>(std::max<std::int64_t>(record.duration_ms.value_or(0), 0)));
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
    // The count of samples since the clock base stays here: the desktop's media
    // controls and the presence show a state and a position in milliseconds,
    // which already holds that count, and have nothing to do with it in samples.
    void playback_changed(audio::PlayerState state, std::uint64_t position_ms,
                          std::uint64_t /*samples*/) const override {
        power::set_playing(state == audio::PlayerState::Playing);
        const auto managed = state_.lock();
        if (!managed) return;
        if (const auto controls = managed->try_get<media_controls::MediaControlsHandle>())
            controls->send_playback(static_cast<std::uint8_t>(state), position_ms);
        if (const auto presence = managed->try_get<discord_presence::DiscordPresence>())
            presence->set_state(static_cast<std::uint8_t>(state), position_ms);
    }

    // A file from outside the library has no announcement of its own: the
    // desktop's media controls learn of it from its record.
    void publish_now_playing(const RadioMetadata& record) const override {
        radio_metadata::publish_where_registered(events_, state_, record);
        if (!record.is_file) return;
        const auto managed = state_.lock();
        if (const auto controls = managed ? managed->try_get<media_controls::MediaControlsHandle>() : nullptr)
            show_outside_file(*controls, record);
    }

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

}  // namespace

std::shared_ptr<const decoder::DecoderHost> make_decoder_host(const framework::AppHandle& app,
                                                              const std::shared_ptr<AudioEngine>& engine,
                                                              const std::shared_ptr<EngineOutput>& output) {
    auto host = std::make_shared<decoder::DecoderHost>();
    host->events = std::make_shared<AppDecoderEvents>(app);
    host->output = std::make_shared<EngineOutputControl>(engine, output);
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
