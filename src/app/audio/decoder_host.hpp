#pragma once
// The application's side of the decoder thread: events through the application
// handle, the output slot for stream formats, the offline switch, the now-playing
// record, the HTTP source for URL loads and the live-station opener, whose buffer
// becomes `current` for the player's commands. Built once when the engine starts.
// A live::IngestTimings in the managed state (tests) replaces the ingest's pacing.
#include <functional>
#include <memory>
#include <string>

#include "core/audio/analytics_event.hpp"
#include "core/audio/decoder/host.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/live/live_context.hpp"
#include "core/playback/live/current_timeshift.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::audio {
class AudioEngine;
struct EngineOutput;

// The opener of a live station.
using UrlOpen = std::function<tl::expected<decoder::UrlSource, std::string>(const decoder::UrlRequest&)>;

// Live stations play only with both `current` and `ingests`: the slot of the
// station now playing, and the owner of the stations' ingest threads.
std::shared_ptr<const decoder::DecoderHost> make_decoder_host(const framework::AppHandle& app,
                                                              const std::shared_ptr<AudioEngine>& engine,
                                                              const std::shared_ptr<EngineOutput>& output,
                                                              std::shared_ptr<live::CurrentTimeshift> current = nullptr,
                                                              std::shared_ptr<live::IngestThreads> ingests = nullptr);

// Starts the decoder thread on `receiver` with the producer of the output opened
// so far and hands the thread to the engine; false when the thread could not be
// started (logged; the receiver is dropped, so the engine's sends report the
// closed channel, and the caller closes the output nobody would feed).
bool start_decoder(const std::shared_ptr<AudioEngine>& engine, CommandReceiver receiver,
                   std::shared_ptr<const decoder::DecoderHost> host, AnalyticsSender analytics);

}  // namespace larkspin::audio
