#pragma once
// A connection to the sound server (PulseAudio, or PipeWire's pulse server) on its
// own threaded main loop. Callbacks registered on the context or its streams run
// on the main loop's thread; every other thread that touches the context, its
// streams or its operations holds the loop lock (MainloopLock).
#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

namespace larkspin::pulse {

// An Audio error carrying `text`: how every PulseAudio failure is reported.
CoreError audio_error(std::string text);
// An Audio error saying `context` and then what `cause` says: an Audio cause's
// own message, as its display text would repeat the "audio error: " prefix; any
// other cause's display text.
CoreError audio_error(std::string_view context, const CoreError& cause);

class Client {
public:
    // Connects (the server from the environment, no autospawn) and waits until the
    // context is ready. Blocks; fails with an Audio error naming the server's answer.
    // `loop_thread` names the loop thread, shortened as base::kernel_thread_name
    // does (libpulse would cut it at 15 bytes anywhere).
    static tl::expected<std::unique_ptr<Client>, CoreError> connect(const std::string& app_name,
                                                                    const char* loop_thread = "ls-pulse-loop");
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    pa_threaded_mainloop* loop() const noexcept { return loop_; }
    pa_context* context() const noexcept { return context_; }

    // Waits (loop lock held by the caller) until the operation is done, then drops it.
    void wait(pa_operation* op) const;
    // Wakes a waiter from a callback on the loop thread.
    void signal() const;
    // The server's text for the context's last error.
    std::string last_error() const;

private:
    Client() = default;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

// Holds the loop lock for its scope. Never use on the loop thread itself.
class MainloopLock {
public:
    explicit MainloopLock(const Client& c);
    ~MainloopLock();
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

}  // namespace larkspin::pulse
