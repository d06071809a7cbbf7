#include "platform/pulse/default_device_watcher.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include "core/base/thread_name.hpp"
#include "core/logging/log.hpp"
#include "platform/pulse/client.hpp"

namespace larkspin::default_device {

namespace {
constexpr std::string_view kDefaultDeviceWatcherLogTarget = "larkspin::audio::default_device";
}

class Watcher {
public:
    explicit Watcher(ChangeSink sink) : sink_(std::move(sink)) {}

    // The thread body: connects, subscribes and follows until the handle goes;
    // a sound server that goes away is waited for and followed again once back.
    void watch()
    {
        for (;;) {
            auto client = connect_when_server_runs();
            if (!client)
                return;
            const auto outcome = follow(*client);
            // A reply an event asked for just before (the server's or a source's
            // info) may still reach its callback, which signals through client_:
            // the loop stops with the client, before the pointer goes.
            client.reset();
            client_ = nullptr;
            if (outcome != Outcome::ServerGone)
                return;
            log::info(kDefaultDeviceWatcherLogTarget,
                      "default-device watcher: the sound server went away; following again once it is back");
            set_state(State::WaitingForServer);
        }
    }

    void stop()
    {
        { std::lock_guard lock(mutex_); stopping_ = true; }
        cv_.notify_all();
    }

    bool wait_following(int timeout_ms)
    {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return state_ != State::Starting; });
        return state_ == State::Following;
    }

    std::thread thread;

private:
    enum class State : std::uint8_t { Starting, Following, WaitingForServer, GaveUp };
    enum class Outcome : std::uint8_t { Stopped, GaveUp, ServerGone };

    // Subscribes on `client` and waits until the handle goes or the server ends
    // the connection.
    Outcome follow(pulse::Client& client)
    {
        client_ = &client;
        server_gone_ = false;
        subscribed_ = false;
        {
            pulse::MainloopLock lock(*client_);
            pa_context_set_state_callback(client_->context(), on_context_state, this);
            pa_context_set_subscribe_callback(client_->context(), on_event, this);
            client_->wait(pa_context_get_server_info(client_->context(), on_server, this));
            pa_operation* op = pa_context_subscribe(
                client_->context(), static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK |
                                                   PA_SUBSCRIPTION_MASK_SOURCE),
                on_subscribed, this);
            client_->wait(op);
        }
        if (!subscribed_) {
            log::warn(kDefaultDeviceWatcherLogTarget, "default-device watcher: registration refused; not following the OS default",
                      {{"message", "default-device watcher"}, {"err", client_->last_error()}});
            set_state(State::GaveUp);
            return Outcome::GaveUp;
        }
        // Names what is really followed here: the sound server's events, not WASAPI's.
        log::info(kDefaultDeviceWatcherLogTarget, "following the OS default output device (sound server events)");
        set_state(State::Following);
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return stopping_ || server_gone_; });
        const bool gone = !stopping_;
        lock.unlock();
        {
            pulse::MainloopLock l(*client_);
            pa_context_set_subscribe_callback(client_->context(), nullptr, nullptr);
            pa_context_set_state_callback(client_->context(), nullptr, nullptr);
        }
        return gone ? Outcome::ServerGone : Outcome::Stopped;
    }

    // On the loop thread: wakes a waiter on the loop, as the client's own
    // callback did, and the follower when the connection has ended.
    static void on_context_state(pa_context* c, void* userdata)
    {
        auto* w = static_cast<Watcher*>(userdata);
        w->client_->signal();
        if (PA_CONTEXT_IS_GOOD(pa_context_get_state(c)))
            return;
        { std::lock_guard lock(w->mutex_); w->server_gone_ = true; }
        w->cv_.notify_all();
    }

    // The first attempt, then more at growing intervals while no sound server
    // runs, so one started after the program is followed too; none once stopping.
    std::unique_ptr<pulse::Client> connect_when_server_runs()
    {
        std::chrono::milliseconds delay{500};
        for (;;) {
            auto client = pulse::Client::connect("larkspin", "ls-device-events");
            if (client)
                return std::move(*client);
            if (state() != State::WaitingForServer) {
                log::warn(kDefaultDeviceWatcherLogTarget,
                          "default-device watcher: no sound server; not following the OS default until one runs",
                          {{"message", "default-device watcher"}, {"err", client.error().to_string()}});
                set_state(State::WaitingForServer);
            }
            std::unique_lock lock(mutex_);
            if (cv_.wait_for(lock, delay, [&] { return stopping_; }))
                return nullptr;
            delay = std::min(delay * 2, std::chrono::milliseconds(8000));
        }
    }

    State state()
    {
        std::lock_guard lock(mutex_);
        return state_;
    }

    void set_state(State s)
    {
        { std::lock_guard lock(mutex_); state_ = s; }
        cv_.notify_all();
    }

    static void on_subscribed(pa_context*, int success, void* userdata)
    {
        auto* w = static_cast<Watcher*>(userdata);
        w->subscribed_ = success != 0;
        w->client_->signal();
    }

    // Remembers the default sink; a different one than before is a change.
    static void on_server(pa_context*, const pa_server_info* info, void* userdata)
    {
        auto* w = static_cast<Watcher*>(userdata);
        std::string name = info && info->default_sink_name ? info->default_sink_name : "";
        const bool first = !w->default_sink_;
        const bool changed = !first && *w->default_sink_ != name;
        w->default_sink_ = std::move(name);
        w->client_->signal();
        if (changed) {
            // The default sink is the console role's default: the one role the sound server has.
            constexpr const char* kChanged = "default render endpoint changed (console role)";
            log::debug(kDefaultDeviceWatcherLogTarget, kChanged, {{"message", kChanged}});
            w->sink_(DeviceChange::DefaultChanged);
        }
    }

    void endpoint_added()
    {
        log::debug(kDefaultDeviceWatcherLogTarget, "an audio endpoint was added", {{"message", "an audio endpoint was added"}});
        sink_(DeviceChange::EndpointArrived);
    }

    // A capture device is an endpoint too; a sink's monitor is not a device of
    // its own, only the sink seen from the recording side.
    static void on_source(pa_context*, const pa_source_info* info, int eol, void* userdata)
    {
        if (eol != 0 || !info || info->monitor_of_sink != PA_INVALID_INDEX)
            return;
        static_cast<Watcher*>(userdata)->endpoint_added();
    }

    static void on_event(pa_context* c, pa_subscription_event_type_t t, uint32_t index, void* userdata)
    {
        auto* w = static_cast<Watcher*>(userdata);
        const auto facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto type = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SINK && type == PA_SUBSCRIPTION_EVENT_NEW) {
            w->endpoint_added();
        } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && type == PA_SUBSCRIPTION_EVENT_NEW) {
            if (pa_operation* op = pa_context_get_source_info_by_index(c, index, on_source, w))
                pa_operation_unref(op);
        } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            if (pa_operation* op = pa_context_get_server_info(c, on_server, w))
                pa_operation_unref(op);
        }
    }

    ChangeSink sink_;
    pulse::Client* client_ = nullptr;
    bool subscribed_ = false;
    bool server_gone_ = false;  // under mutex_
    std::optional<std::string> default_sink_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false;
    State state_ = State::Starting;
};

std::string_view debug_name(DeviceChange change) noexcept
{
    return change == DeviceChange::DefaultChanged ? "DefaultChanged" : "EndpointArrived";
}

WatcherHandle::~WatcherHandle()
{
    if (!watcher_)
        return;
    watcher_->stop();
    if (watcher_->thread.joinable())
        watcher_->thread.join();
}

bool WatcherHandle::wait_following(int timeout_ms) const
{
    return watcher_ && watcher_->wait_following(timeout_ms);
}

WatcherHandle spawn_watcher(ChangeSink on_change)
{
    auto w = std::make_shared<Watcher>(std::move(on_change));
    try {
        w->thread = std::thread([w] {
            base::set_current_thread_name("ls-default-device");
            w->watch();
        });
    } catch (const std::system_error& e) {
        log::warn(kDefaultDeviceWatcherLogTarget, "default-device watcher: thread spawn failed",
                  {{"message", "default-device watcher"}, {"err", std::string(e.what())}});
    }
    return WatcherHandle(std::move(w));
}

}  // namespace larkspin::default_device
