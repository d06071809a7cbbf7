#pragma once
// The stop channel of an exclusive output: the opener's side sends empty
// messages, the render loop polls. Dropping the sender does not stop anything.
#include <atomic>
#include <memory>
#include <utility>

namespace larkspin::exclusive {

class StopSender;
class StopReceiver;

std::pair<StopSender, StopReceiver> make_stop_channel();

// Held by the output handle; any thread may send.
class StopSender {
public:
    StopSender() = default;
    void send() const noexcept {
        if (flag_) flag_->store(true, std::memory_order_release);
    }

private:
    friend std::pair<StopSender, StopReceiver> make_stop_channel();
    explicit StopSender(std::shared_ptr<std::atomic<bool>> f) : flag_(std::move(f)) {}
    std::shared_ptr<std::atomic<bool>> flag_;
};

// Held by the exclusive thread; never blocks.
class StopReceiver {
public:
    StopReceiver() = default;
    // True once per waiting message.
    bool try_receive() noexcept { return flag_ && flag_->exchange(false, std::memory_order_acq_rel); }

private:
    friend std::pair<StopSender, StopReceiver> make_stop_channel();
    explicit StopReceiver(std::shared_ptr<std::atomic<bool>> f) : flag_(std::move(f)) {}
    std::shared_ptr<std::atomic<bool>> flag_;
};

inline std::pair<StopSender, StopReceiver> make_stop_channel() {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    return {StopSender(flag), StopReceiver(flag)};
}

}  // namespace larkspin::exclusive
