#pragma once
// Follows the system's default output device: a thread "ls-default-device" keeps a
// subscription to the sound server and reports a changed default sink as
// DefaultChanged and every new sink as EndpointArrived. It never touches the
// output; deciding whether to rebuild belongs to the engine's follow task.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace larkspin::default_device {

enum class DeviceChange : std::uint8_t { DefaultChanged, EndpointArrived };

// "DefaultChanged" or "EndpointArrived".
std::string_view debug_name(DeviceChange change) noexcept;

// Called on the sound server's loop thread for each change; must return at once
// (start a task, do not wait on the engine).
using ChangeSink = std::function<void(DeviceChange)>;

class Watcher;

// Owns the watcher thread; destroying it ends the subscription and joins the thread.
// The application keeps it for the life of the process.
class WatcherHandle {
public:
    explicit WatcherHandle(std::shared_ptr<Watcher> w) : watcher_(std::move(w)) {}
    ~WatcherHandle();
    WatcherHandle(WatcherHandle&&) = default;
    WatcherHandle& operator=(WatcherHandle&&) = delete;
    // True once the subscription is in place (waits up to `timeout_ms` for it);
    // false when the watcher gave up, or found no sound server and waits for one.
    bool wait_following(int timeout_ms) const;

private:
    std::shared_ptr<Watcher> watcher_;
};

// Starts the watcher. Never fails: a failed start is logged and the player runs
// without following the default device. Without a sound server it tries again at
// growing intervals (at most 8 s apart) until one runs or the handle goes.
WatcherHandle spawn_watcher(ChangeSink on_change);

}  // namespace larkspin::default_device
