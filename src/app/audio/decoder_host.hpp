#pragma once
// The application's side of the decoder thread: events through the application
// handle, the output slot for stream formats, the offline switch, the now-playing
// record and the HTTP source for URL loads. Built once when the engine starts.
#include <memory>

#include "core/audio/analytics_event.hpp"
#include "core/audio/decoder/host.hpp"
#include "core/audio/engine/channel.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::audio {
class AudioEngine;
struct EngineOutput;

std::shared_ptr<const decoder::DecoderHost> make_decoder_host(const framework::AppHandle& app,
                                                              const std::shared_ptr<AudioEngine>& engine,
                                                              const std::shared_ptr<EngineOutput>& output);

// Starts the decoder thread on `receiver` with the producer of the output opened
// so far and hands the thread to the engine. A spawn failure is logged; the engine
// then runs without a decoder and its sends report the closed channel.
void start_decoder(const std::shared_ptr<AudioEngine>& engine, CommandReceiver receiver,
                   std::shared_ptr<const decoder::DecoderHost> host, AnalyticsSender analytics);

}  // namespace larkspin::audio
