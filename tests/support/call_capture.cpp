/*
 * Gives a command call a reply handle that stores its answer in state shared with the capture, so
 * the test can block in wait until that answer comes or time runs out.
 */
#include "support/call_capture.hpp"

namespace larkspin::test {

framework::ReplyHandle ReplyCapture::handle() {
    // The handle holds its own share of the state, so a reply after the capture is gone still
    // lands in live memory.
    return framework::ReplyHandle([shared = shared_](framework::Reply reply) {
        {
            std::lock_guard lock(shared->mutex);
            shared->reply = std::move(reply);
        }
        shared->cv.notify_all();
    });
}

std::optional<framework::Reply> ReplyCapture::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    // The predicate catches a reply that came before the wait.
    shared_->cv.wait_for(lock, timeout, [&] { return shared_->reply.has_value(); });
    return shared_->reply;
}

framework::CommandCall make_call(std::string name, std::string payload, std::shared_ptr<framework::AppHandle> app,
                                 ReplyCapture& capture, bool raw) {
    framework::CommandCall call;
    call.name = std::move(name);
    if (raw) call.payload = framework::RawBody{std::move(payload)};
    else call.payload = std::move(payload);
    call.app = std::move(app);
    call.reply = capture.handle();
    return call;
}

}  // namespace larkspin::test
