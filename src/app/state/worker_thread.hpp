#pragma once
// A named thread that runs the commands queued to it one after another. The DLNA
// and MPD workers exist for the whole process whether or not their servers run;
// until those servers exist their queues simply stay idle.
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "core/base/let_go_thread.hpp"

namespace larkspin::state {

// Owned by AppState; any thread may post. The destructor closes the queue and
// lets the thread go: it runs the commands already queued and ends by itself,
// and the destructor waits only a moment for that, so a command that hangs
// (a server that will not stop) does not hold up the state's end.
class WorkerThread {
public:
    // Starts the thread. A thread the system refuses to create ends the process,
    // as the worker is part of the program's fixed set.
    explicit WorkerThread(std::string name);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    const std::string& name() const { return name_; }
    // Queues a command; false once the worker is stopping.
    bool post(std::function<void()> command);

    struct Queue;

private:
    std::string name_;
    std::shared_ptr<Queue> queue_;
    base::LetGoThread thread_;
};

// Queues `job` through `post` (a worker's queue) and waits for its result; none
// when it could not be queued or the worker dropped it unanswered. Blocks the caller.
template <class T>
std::optional<T> ask_worker(const std::function<bool(std::function<void()>)>& post, std::function<T()> job) {
    auto reply = std::make_shared<std::promise<T>>();
    auto answer = reply->get_future();
    if (!post || !post([reply, job = std::move(job)] { reply->set_value(job()); })) return std::nullopt;
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

}  // namespace larkspin::state
