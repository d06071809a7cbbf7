/*
 * Opens a PulseAudio context on its own loop thread and gives other threads a blocking way to use
 * it. A request is made under MainloopLock, its callback stores the result on the loop thread and
 * calls signal, and wait sleeps until the operation is finished. The loop lock guards everything
 * the two threads share.
 */
#include "platform/pulse/client.hpp"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

#include <variant>

#include "core/base/thread_name.hpp"

namespace larkspin::pulse {
namespace {

// A connection that never became ready: there is no sound to be had until a
// server runs, and the user is told so in these words.
constexpr std::string_view kNoSoundServer = "no sound server was reached: ";

void on_context_state(pa_context*, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

}  // namespace

CoreError audio_error(std::string text)
{
    return CoreError(CoreError::Audio{std::move(text)});
}

CoreError audio_error(std::string_view context, const CoreError& cause)
{
    // The context brings its own separator: "enumerate output devices: " before an Audio cause
    // "refused" gives "enumerate output devices: refused".
    const auto* audio = std::get_if<CoreError::Audio>(&cause.value());
    return audio_error(std::string(context) + (audio ? audio->message : cause.to_string()));
}

tl::expected<std::unique_ptr<Client>, CoreError> Client::connect(const std::string& app_name, const char* loop_thread)
{
    std::unique_ptr<Client> c(new Client());
    c->loop_ = pa_threaded_mainloop_new();
    if (!c->loop_)
        return tl::unexpected(audio_error("sound server: cannot create a main loop"));
    c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), app_name.c_str());
    if (!c->context_)
        return tl::unexpected(audio_error("sound server: cannot create a context"));
    pa_context_set_state_callback(c->context_, on_context_state, c->loop_);
    if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return tl::unexpected(audio_error(std::string(kNoSoundServer) + c->last_error()));
    pa_threaded_mainloop_set_name(c->loop_, base::kernel_thread_name(loop_thread).c_str());
    if (pa_threaded_mainloop_start(c->loop_) < 0)
        return tl::unexpected(audio_error("sound server: cannot start the main loop thread"));
    // Taken before the state is read: wait gives the lock up only while it sleeps, so no change
    // slips in between check and sleep. Declared after c, it is released before a failed return
    // destroys the client, whose destructor must stop the loop unlocked.
    MainloopLock lock(*c);
    for (;;) {
        const pa_context_state_t st = pa_context_get_state(c->context_);
        if (st == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(st))
            return tl::unexpected(audio_error(std::string(kNoSoundServer) + c->last_error()));
        pa_threaded_mainloop_wait(c->loop_);
    }
    return c;
}

Client::~Client()
{
    // Stopping joins the loop thread, so no callback runs from here on and the context needs no
    // lock. The null checks serve a connect that failed halfway.
    if (loop_)
        pa_threaded_mainloop_stop(loop_);
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_)
        pa_threaded_mainloop_free(loop_);
}

void Client::wait(pa_operation* op) const
{
    // Null means the request was never sent: its callback will not run, and the caller's result
    // keeps its initial value.
    if (!op)
        return;
    // One signal wakes waiters for any reason, so the state is read again each time; a cancelled
    // operation ends the loop too.
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop_);
    pa_operation_unref(op);
}

void Client::signal() const
{
    pa_threaded_mainloop_signal(loop_, 0);
}

std::string Client::last_error() const
{
    return pa_strerror(pa_context_errno(context_));
}

MainloopLock::MainloopLock(const Client& c) : loop_(c.loop())
{
    pa_threaded_mainloop_lock(loop_);
}

MainloopLock::~MainloopLock()
{
    pa_threaded_mainloop_unlock(loop_);
}

}  // namespace larkspin::pulse
