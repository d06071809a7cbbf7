#pragma once
// A named thread that runs the commands queued to it one after another. The DLNA
// and MPD workers exist for the whole process whether or not their servers run;
// until those servers exist their queues simply stay idle.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace larkspin::state {

// Owned by AppState; any thread may post. The destructor finishes the commands
// already queued, then joins the thread.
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

private:
    void run();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace larkspin::state
