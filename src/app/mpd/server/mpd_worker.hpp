#pragma once
// The MPD server's worker: a command channel (start, stop, status) served one
// command at a time on the "mpd-worker" thread, which owns the server's own
// runtime (two "mpd-rt" threads for the listener, started with the first server
// start) and its state. Callers on any thread only queue commands; a status
// request waits for the commands queued before it, so it describes the state
// after them.
#include <functional>
#include <memory>

#include "app/mpd/mpd_config.hpp"
#include "app/mpd/server/server_status.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::mpd {

class MpdWorkerState;

// Queues one job on the worker thread; false once that thread is gone.
using PostToWorker = std::function<bool(std::function<void()>)>;

// Shared by the managed state and the commands; any thread.
class MpdHandle {
public:
    // Builds the server's runtime. `post` reaches the "mpd-worker" thread. When the
    // runtime cannot be built the failure is logged and every later start is
    // ignored; status requests then get the default status.
    static std::shared_ptr<MpdHandle> start_worker(PostToWorker post);

    ~MpdHandle();
    MpdHandle(const MpdHandle&) = delete;
    MpdHandle& operator=(const MpdHandle&) = delete;

    // Binds anew (a running server is stopped first, ending its clients) and
    // serves `app` with `config`. Returns at once.
    void start(framework::AppHandle app, MpdConfig config);
    // Stops listening and ends every client; the status then reads not running,
    // with `enabled` and `last_error` of the last start. Returns at once.
    void stop();
    // The status once the commands queued before have run; the default status
    // when the worker is gone. Blocks the caller.
    MpdStatus status();

    // Stops the server and waits for it; later commands are ignored. For the
    // end of the program.
    void shut_down();

private:
    MpdHandle(PostToWorker post, std::shared_ptr<MpdWorkerState> server);
    bool post(std::function<void()> job);

    PostToWorker post_;
    std::shared_ptr<MpdWorkerState> server_;  // null when the runtime could not be built
};

}  // namespace larkspin::mpd
