#include "app/dlna/server/dlna_worker.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app/dlna/device_uuid.hpp"
#include "app/dlna/http/http_server.hpp"
#include "app/dlna/server/dlna_state.hpp"
#include "app/dlna/ssdp/announcer.hpp"
#include "app/dlna/ssdp/lan_addresses.hpp"
#include "core/base/thread_name.hpp"
#include "core/logging/log.hpp"

namespace larkspin::dlna {

namespace {

namespace asio = boost::asio;

constexpr std::string_view kDlnaLogTarget = "larkspin::dlna";
constexpr std::size_t kRuntimeThreads = 2;
// Database statements and file reads of concurrent requests.
constexpr std::size_t kBlockingThreads = 4;
// A restart waits this long at most for the old listener to give its port back.
constexpr auto kListenerCloseWait = std::chrono::seconds(2);

// One io_context and the named threads that run it.
class ThreadedContext {
public:
    explicit ThreadedContext(std::string_view name, std::size_t threads)
        : name_(name), count_(threads), guard_(asio::make_work_guard(io_)) {}
    ~ThreadedContext() { halt(); }
    ThreadedContext(const ThreadedContext&) = delete;
    ThreadedContext& operator=(const ThreadedContext&) = delete;

    // Starts the threads on first use; false (the reason logged) when they could not start.
    bool ensure_started() {
        try {
            while (threads_.size() < count_) {
                threads_.emplace_back([this] {
                    base::set_current_thread_name(name_);
                    io_.run();
                });
            }
        } catch (const std::exception& e) {
            log::error(kDlnaLogTarget, "the DLNA runtime could not be initialised", {{"err", e.what()}});
            return false;
        }
        return true;
    }
    asio::io_context& io() { return io_; }

    void halt() {
        guard_.reset();
        io_.stop();
        for (auto& t : threads_) {
            if (!t.joinable()) continue;
            // The last share of a server may be dropped by a handler on one of these threads.
            if (t.get_id() == std::this_thread::get_id()) t.detach();
            else t.join();
        }
        threads_.clear();
    }

private:
    std::string name_;
    std::size_t count_;
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::vector<std::thread> threads_;
};

}  // namespace

// The worker's state: touched on the "dlna-worker" thread, one request at a time
// (the lock covers the end of the program, which may run on another thread).
class DlnaServer {
public:
    explicit DlnaServer(std::shared_ptr<const SharedLabels> labels) : labels_(std::move(labels)) {}
    ~DlnaServer() { shut_down(); }
    DlnaServer(const DlnaServer&) = delete;
    DlnaServer& operator=(const DlnaServer&) = delete;

    void start_server(const DlnaConfig& config, const DlnaResources& resources) {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        stop_locked();
        if (!runtime_.ensure_started() || !blocking_.ensure_started()) {
            status_.last_error = "the DLNA runtime could not be initialised";
            return;
        }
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

        auto state = std::make_shared<const DlnaState>(DlnaState{config.server_name, base_url, resources.artwork_dir,
                                                                 resources.metadata_artwork_dir, resources.pool,
                                                                 labels_});
        (*bound)->serve(std::move(state));
        http_ = std::move(*bound);

        std::optional<std::string> last_error;
        auto announcer = ssdp::start_announcer(
            runtime_.io(), ssdp::AnnouncerConfig{config.server_name, device_uuid(config.server_name),
                                                 std::move(interfaces), *port});
        if (announcer) {
            announcer_ = std::move(*announcer);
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

    DlnaStatus status() const {
        std::lock_guard lock(mutex_);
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
    // No departure is announced: renderers forget the device when its last
    // advertisement expires.
    void stop_locked() {
        announcer_.reset();
        if (http_) {
            log::info(kDlnaLogTarget, "DLNA shutdown requested");
            http_->stop(kListenerCloseWait);
            http_.reset();
        }
        status_.running = false;
        status_.bound_url.reset();
    }

    mutable std::mutex mutex_;
    ThreadedContext runtime_{"dlna-rt", kRuntimeThreads};
    ThreadedContext blocking_{"dlna-blocking", kBlockingThreads};
    std::shared_ptr<const SharedLabels> labels_;
    std::unique_ptr<http::HttpServer> http_;
    std::unique_ptr<ssdp::Announcer> announcer_;
    DlnaStatus status_;
    bool closed_ = false;
};

std::shared_ptr<DlnaHandle> DlnaHandle::start_worker(PostToWorker post) {
    auto labels = std::make_shared<SharedLabels>();
    auto server = std::make_shared<DlnaServer>(labels);
    return std::shared_ptr<DlnaHandle>(new DlnaHandle(std::move(post), std::move(labels), std::move(server)));
}

DlnaHandle::DlnaHandle(PostToWorker post, std::shared_ptr<SharedLabels> labels, std::shared_ptr<DlnaServer> server)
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
    auto reply = std::make_shared<std::promise<DlnaStatus>>();
    auto answer = reply->get_future();
    if (!post([server = server_, reply] { reply->set_value(server->status()); })) return DlnaStatus{};
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return DlnaStatus{};  // the worker dropped the request unanswered
    }
}

void DlnaHandle::set_labels(RootLabels labels) { labels_->replace(std::move(labels)); }

void DlnaHandle::shut_down() {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    if (post([server = server_, done] {
            server->shut_down();
            done->set_value();
        })) {
        try {
            finished.get();
            return;
        } catch (const std::future_error&) {
        }
    }
    server_->shut_down();
}

}  // namespace larkspin::dlna
