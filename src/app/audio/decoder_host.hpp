#pragma once
// The application's side of the decoder thread: events through the application
// handle, the output slot for stream formats and the now-playing record. Built
// once when the engine starts. The loads carry their own sources in their
// openers (app/audio/sources/).
#include <functional>
#include <memory>
#include <string>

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
// so far and hands the thread to the engine; false when the thread could not be
// started (logged; the receiver is dropped, so the engine's sends report the
// closed channel, and the caller closes the output nobody would feed).
bool start_decoder(const std::shared_ptr<AudioEngine>& engine, CommandReceiver receiver,
                   std::shared_ptr<const decoder::DecoderHost> host, AnalyticsSender analytics);

}  // namespace larkspin::audio
