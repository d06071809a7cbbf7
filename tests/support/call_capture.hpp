#pragma once
// Drives a command call the way the bridge would and waits for its answer.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/framework/app_handle.hpp"
#include "platform/framework/command_call.hpp"

namespace larkspin::test {

// Collects the one reply of a call; thread-safe, waits with a timeout.
class ReplyCapture {
public:
    framework::ReplyHandle handle();
    // The reply, or nothing when none came within the timeout.
    std::optional<framework::Reply> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        std::optional<framework::Reply> reply;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// A call with JSON arguments (or a raw body when `raw` is set).
framework::CommandCall make_call(std::string name, std::string payload, std::shared_ptr<framework::AppHandle> app,
                                 ReplyCapture& capture, bool raw = false);

}  // namespace larkspin::test
