#pragma once
// The media server's worker: start, stop and status requests served one at a
// time, in order, on the "dlna-worker" thread, which owns the server's runtime
// (two "dlna-rt" threads for the HTTP and discovery tasks, started as the worker
// starts, and a few "dlna-blocking" threads for the database and the files,
// started with the first server start). A status request waits for the requests
// queued before it, so it describes their outcome.
#include <functional>
#include <memory>

#include "app/dlna/dlna_config.hpp"
#include "app/dlna/root_labels.hpp"
#include "app/dlna/server/dlna_resources.hpp"
#include "app/dlna/server/dlna_status.hpp"

namespace larkspin::dlna {

class DlnaWorkerState;

// Queues one job on the worker thread; false once that thread is gone.
using PostToWorker = std::function<bool(std::function<void()>)>;

// Shared by the managed state and the commands; any thread.
class DlnaHandle {
public:
    // `post` reaches the "dlna-worker" thread. The labels start at their defaults.
    static std::shared_ptr<DlnaHandle> start_worker(PostToWorker post);

    ~DlnaHandle();
    DlnaHandle(const DlnaHandle&) = delete;
    DlnaHandle& operator=(const DlnaHandle&) = delete;

    // Binds anew (a running server is stopped first) and serves `resources`
    // under `config`, whatever its enabled flag says. Returns at once.
    void start(DlnaConfig config, DlnaResources resources);
    // Stops serving and announcing. Returns at once.
    void stop();
    // The status once the requests queued before have run; the all-empty status
    // when the worker is gone. Blocks the caller.
    DlnaStatus status();

    // Replaces the five root titles; the running server shows them from its next
    // request on. Any thread, never waits for the worker.
    void set_labels(RootLabels labels);
    std::shared_ptr<const SharedLabels> labels() const { return labels_; }

    // Stops the server and waits for it; later requests are ignored. For the end
    // of the program.
    void shut_down();

private:
    DlnaHandle(PostToWorker post, std::shared_ptr<SharedLabels> labels, std::shared_ptr<DlnaWorkerState> server);
    bool post(std::function<void()> job);

    PostToWorker post_;
    std::shared_ptr<SharedLabels> labels_;
    std::shared_ptr<DlnaWorkerState> server_;
};

}  // namespace larkspin::dlna
