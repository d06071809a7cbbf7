#include "app/dlna/server/dlna_worker.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <functional>
#include <mutex>

#include "app/dlna/cds/browse_answers.hpp"
#include "app/dlna/device_uuid.hpp"
#include "app/dlna/http/http_server.hpp"
#include "app/dlna/server/dlna_state.hpp"
#include "app/dlna/ssdp/announcer.hpp"
#include "app/dlna/ssdp/lan_addresses.hpp"
#include "app/state/worker_thread.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "platform/runtime/context_threads.hpp"

namespace larkspin::dlna {

namespace {

namespace asio = boost::asio;

constexpr std::string_view kDlnaLogTarget = "larkspin_lib::dlna";
// The record the HTTP side writes when it ends by itself, also the status's
// last error then (with the error's text).
constexpr std::string_view kHttpExitedText = "the DLNA HTTP server exited";
constexpr std::size_t kRuntimeThreads = 2;
// Database statements and file reads of concurrent requests: a walk's asked
// page in three parts and its next page in two, with one to spare.
constexpr std::size_t kBlockingThreads = 6;
// A restart waits this long at most for the old listener to give its port back.
constexpr auto kListenerCloseWait = std::chrono::seconds(2);


}  // namespace

// The worker's state: touched on the "dlna-worker" thread, one request at a time
// (the lock covers the end of the program, which may run on another thread).
class DlnaWorkerState {
public:
    explicit DlnaWorkerState(std::shared_ptr<const SharedLabels> labels) : labels_(std::move(labels)) {}
    ~DlnaWorkerState() { shut_down(); }
    DlnaWorkerState(const DlnaWorkerState&) = delete;
    DlnaWorkerState& operator=(const DlnaWorkerState&) = delete;

    // The worker's first job: its runtime's threads run from then on, whether
    // or not a server is ever started.
    void start_runtime() {
        std::lock_guard lock(mutex_);
        if (!closed_) runtime_started(runtime_);
    }

    void start_server(const DlnaConfig& config, const DlnaResources& resources) {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        stop_locked();
        for (auto* context : {&runtime_, &blocking_})
            if (!runtime_started(*context)) return;
        const std::string bind_addr = "0.0.0.0:" + std::to_string(config.port);
        auto bound = http::HttpServer::bind(runtime_.io(), blocking_.io(), config.port);
        if (!bound) {
            log::warn(kDlnaLogTarget, "DLNA bind failed", {{"bind_addr", bind_addr}, {"err", bound.error()}});
            status_ = DlnaStatus{config.server_name, std::nullopt, "bind " + bind_addr + ": " + bound.error(),
                                 config.enabled, false};
            return;
        }
        auto port = (*bound)->local_port();
        if (!port) {
            log::warn(kDlnaLogTarget, "DLNA local_addr failed", {{"err", port.error()}});
            status_.last_error = "local_addr: " + port.error();
            return;
        }
        auto interfaces = lan_ipv4_addrs();
        const std::string host = interfaces.empty() ? std::string("0.0.0.0") : dotted_quad(interfaces.front().ip);
        const std::string base_url = "http://" + host + ":" + std::to_string(*port);

        // Pages read ahead run beside the requests, on the same threads.
        auto answers = std::make_shared<cds::BrowseAnswers>(
            resources.pool->database_path(),
            [&blocking = blocking_.io()](std::function<void()> job) { asio::post(blocking, std::move(job)); });
        auto state = std::make_shared<const DlnaState>(DlnaState{config.server_name, base_url, resources.artwork_dir,
                                                                 resources.metadata_artwork_dir, resources.pool,
                                                                 labels_, std::move(answers)});
        (*bound)->serve(std::move(state));
        http_ = std::move(*bound);

        std::optional<std::string> last_error;
        auto announcer = ssdp::start(
            runtime_.io(), ssdp::AnnouncerConfig{config.server_name, device_uuid(config.server_name),
                                                 std::move(interfaces), *port});
        if (announcer) {
            ssdp_tasks_ = std::move(*announcer);
        } else {
            log::warn(kDlnaLogTarget, "SSDP spawn failed", {{"err", announcer.error()}});
            last_error = "SSDP: " + announcer.error();
        }
        status_ = DlnaStatus{config.server_name, base_url, std::move(last_error), config.enabled, true};
        log::info(kDlnaLogTarget, "DLNA server listening", {{"url", base_url}});
    }

    void stop_server() {
        std::lock_guard lock(mutex_);
        stop_locked();
    }

    DlnaStatus status() {
        std::lock_guard lock(mutex_);
        note_server_end_locked();
        return status_;
    }

    void shut_down() {
        std::lock_guard lock(mutex_);
        stop_locked();
        closed_ = true;
        runtime_.halt();
        blocking_.halt();
    }

private:
    // False, the server gone until the program starts again (every later status
    // the all-empty one, starts and stops changing nothing), when a thread of
    // `context` cannot start.
    bool runtime_started(runtime::ContextThreads& context) {
        auto started = context.started();
        if (started) return true;
        log::error(kDlnaLogTarget, "the DLNA runtime could not be initialised", {{"err", started.error()}});
        status_ = DlnaStatus{};
        closed_ = true;
        return false;
    }

    // A server whose HTTP side ended by itself is stopped, and the status says
    // why: renderers can no longer reach it, and it must not read as running.
    void note_server_end_locked() {
        if (!http_) return;
        auto failure = http_->failure();
        if (!failure) return;
        ssdp_tasks_.reset();
        http_.reset();
        status_.running = false;
        status_.bound_url.reset();
        status_.last_error = std::string(kHttpExitedText) + ": " + *failure;
    }

    // No departure is announced: renderers forget the device when its last
    // advertisement expires.
    void stop_locked() {
        note_server_end_locked();
        ssdp_tasks_.reset();
        if (http_) {
            log::info(kDlnaLogTarget, "DLNA shutdown requested");
            http_->stop(kListenerCloseWait);
            http_.reset();
        }
        status_.running = false;
        status_.bound_url.reset();
    }

    mutable std::mutex mutex_;
    // The HTTP and discovery tasks; the database and file work of the requests.
    runtime::ContextThreads runtime_{"dlna-rt", kRuntimeThreads};
    runtime::ContextThreads blocking_{"dlna-blocking", kBlockingThreads};
    std::shared_ptr<const SharedLabels> labels_;
    std::unique_ptr<http::HttpServer> http_;
    std::unique_ptr<ssdp::Announcer> ssdp_tasks_;
    DlnaStatus status_;
    bool closed_ = false;
};

std::shared_ptr<DlnaHandle> DlnaHandle::start_worker(PostToWorker post) {
    auto labels = std::make_shared<SharedLabels>();
    auto server = std::make_shared<DlnaWorkerState>(labels);
    auto handle = std::shared_ptr<DlnaHandle>(new DlnaHandle(std::move(post), std::move(labels), server));
    handle->post([server] { server->start_runtime(); });
    return handle;
}

DlnaHandle::DlnaHandle(PostToWorker post, std::shared_ptr<SharedLabels> labels,
                       std::shared_ptr<DlnaWorkerState> server)
    : post_(std::move(post)), labels_(std::move(labels)), server_(std::move(server)) {}

DlnaHandle::~DlnaHandle() = default;

bool DlnaHandle::post(std::function<void()> job) { return post_ && post_(std::move(job)); }

void DlnaHandle::start(DlnaConfig config, DlnaResources resources) {
    post([server = server_, config = std::move(config), resources = std::move(resources)] {
        server->start_server(config, resources);
    });
}

void DlnaHandle::stop() {
    post([server = server_] { server->stop_server(); });
}

DlnaStatus DlnaHandle::status() {
    return state::ask_worker<DlnaStatus>(post_, [server = server_] { return server->status(); }).value_or(DlnaStatus{});
}

void DlnaHandle::set_labels(RootLabels labels) { labels_->replace(std::move(labels)); }

void DlnaHandle::shut_down() {
    const auto done = state::ask_worker<bool>(post_, [server = server_] {
        server->shut_down();
        return true;
    });
    // Without the worker the server is stopped from here.
    if (!done) server_->shut_down();
}

}  // namespace larkspin::dlna
