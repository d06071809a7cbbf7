#include "app/watcher/loop_thread.hpp"

#include <utility>

#include "core/base/thread_name.hpp"

namespace larkspin::watcher {

LoopThread::LoopThread(std::string name, std::shared_ptr<RescanInbox> inbox, std::function<void()> body)
    : inbox_(std::move(inbox)), thread_([name = std::move(name), body = std::move(body), done = done_] {
          base::set_current_thread_name(name);
          body();
          done->store(true);
      }) {}

LoopThread::~LoopThread() {
    inbox_->stop();
    if (thread_.get_id() == std::this_thread::get_id()) {
        // The loop itself replaced or removed its own entry (a re-armed folder, or
        // a rescan that unwatches its folder): it ends on its own right after, and
        // its body holds everything it still touches by shared reference.
        thread_.detach();
        return;
    }
    if (thread_.joinable()) thread_.join();
}

}  // namespace larkspin::watcher
