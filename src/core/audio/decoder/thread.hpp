#pragma once
// The decoder thread: the one thread that turns the engine's commands into
// samples in the output ring. It waits in its command loop between sources; a
// load plays its source inside the loop and comes back. A fault on the thread (an
// exception escaping the command loop) is caught, counted and reported; the loop
// runs again after 100 ms and 200 ms, and the third fault ends the thread.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "core/audio/analytics_event.hpp"
#include "core/audio/decoder/host.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/playback_state.hpp"
#include "core/audio/ring.hpp"

namespace larkspin::decoder {

// What the thread starts with and keeps across restarts.
struct DecoderHandles {
    audio::CommandReceiver commands;
    audio::RingProducer producer;  // may be empty until the first output opens
    std::shared_ptr<audio::PlaybackState> shared;
    std::shared_ptr<const DecoderHost> host;
    audio::AnalyticsSender analytics;
};

// Starts the thread (default stack) running thread_main.
tl::expected<audio::DecoderThread, std::string> spawn(DecoderHandles handles);

// The restart loop; returns when the thread ends.
void thread_main(DecoderHandles& handles);

// The command loop; returns on Shutdown or when the channel is closed. Whatever
// escapes it is a fault for thread_main.
void run(audio::CommandReceiver& commands, audio::RingProducer& producer, audio::PlaybackState& shared,
         const DecoderHost& host, const audio::AnalyticsSender& analytics);

// The text of a caught fault: the exception's message, else "unknown panic payload".
std::string panic_message(const std::exception_ptr& fault);

}  // namespace larkspin::decoder
