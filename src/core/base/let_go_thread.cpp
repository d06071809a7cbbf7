#include "core/base/let_go_thread.hpp"

#include <utility>

#include "core/base/end_mark.hpp"
#include "core/base/named_thread.hpp"

namespace larkspin::base {

LetGoThread::LetGoThread(std::string_view full_name, std::function<void()> body)
    : ended_(std::make_shared<EndMark>()) {
    thread_ = spawn_named(full_name, [body = std::move(body), ended = ended_]() mutable {
        body();
        // What the body captured goes before the owner may count the thread as
        // ended, so a join after the mark never waits for a destructor.
        body = nullptr;
        ended->mark();
    });
}

LetGoThread& LetGoThread::operator=(LetGoThread&& other) noexcept {
    if (this != &other) {
        let_go();
        ended_ = std::move(other.ended_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

void LetGoThread::let_go(std::chrono::milliseconds grace) noexcept {
    if (!thread_.joinable()) return;
    if (thread_.get_id() != std::this_thread::get_id() && ended_->wait_for(grace))
        thread_.join();  // past its body: the join is immediate
    else
        thread_.detach();
}

}  // namespace larkspin::base
