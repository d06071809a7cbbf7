/*
 * Carries changes to server-held bookmarks from any thread to one worker thread. An enqueue
 * function wraps the job and a promise in a closure, hand_over appends it under the mutex, and run
 * takes the closures from the front and calls them without the lock. The closures call
 * push_position, which swallows its failures into the debug log, or clear_position, whose result
 * travels back through the future.
 */
#include "app/podcast/server/write_queue.hpp"

#include <memory>

#include "app/podcast/server/failure_code.hpp"
#include "app/podcast/server/server_client.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/base/thread_name.hpp"
#include "core/logging/log.hpp"

namespace larkspin::podcast::server {

namespace {

constexpr std::string_view kWriteQueueLogTarget = "larkspin::podcast::server";

// The failure's HTTP status, or "none" when the server did not answer.
std::string status_field(const remote::RemoteRequestError& error) {
    return error.status ? std::to_string(*error.status) : std::string("none");
}

}  // namespace

// The local checks come first, so a job queued before podcasts were switched off or the app went
// offline is dropped here without a request.
void push_position(const PositionWrite& job, FinishedRule finished_rule) {
    if (!job.access.state) return;
    {
        auto pool = job.access.state->profile_pool_for(job.scope.profile_id);
        if (!pool) {
            log::debug(kWriteQueueLogTarget, "podcast: server position dropped, its profile is gone");
            return;
        }
        // The block ends the pool handle before the request below, so it is not held while the
        // network is slow.
        if (!ensure_enabled(*pool->first, offline::is_offline())) return;
    }
    auto client = client_for_scope(job.access, job.scope);
    if (!client) {
        log::debug(kWriteQueueLogTarget, "podcast: server position dropped",
                   {{"why", std::string(debug_name(client.error()))}});
        return;
    }
    const bool finished = finished_rule(job.position_ms, job.duration_ms, job.ended);
    auto sent = finished ? remote::podcasts::delete_bookmark(*client, job.episode_id)
                         : remote::podcasts::put_bookmark(*client, job.episode_id, job.position_ms);
    if (!sent) log::debug(kWriteQueueLogTarget, "podcast: server position not written", {{"status", status_field(sent.error())}});
}

// Unlike a position write, the caller learns of each failure here: no usable client and a refused
// request both come back as an error.
tl::expected<void, AppError> clear_position(const PositionClear& job) {
    auto client = client_for_scope(job.access, job.scope);
    if (!client) return tl::unexpected(unavailable_error(client.error()));
    auto sent = remote::podcasts::delete_bookmark(*client, job.episode_id);
    // Coded like every other podcast-server failure, so the interface can word it.
    // A 404 is not told apart here: the server refused the request.
    if (!sent) return tl::unexpected(coded_error(failure_code(sent.error())));
    return {};
}

// The thread starts inside this initializer and uses the mutex, the condition and the deque at
// once, so worker_ has to stay the last member declared.
ServerWriteQueue::ServerWriteQueue(FinishedRule finished)
    : finished_(finished), worker_([this](const std::stop_token& stop) { run(stop); }) {}

ServerWriteQueue::~ServerWriteQueue() {
    worker_.request_stop();
    wake_.notify_all();
    worker_.join();
}

void ServerWriteQueue::hand_over(std::function<void()> job) {
    {
        std::lock_guard hold(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

std::future<void> ServerWriteQueue::enqueue_position_write(PositionWrite job) {
    // std::function needs a copyable callable and a promise can only be moved, hence the shared
    // pointer.
    auto done = std::make_shared<std::promise<void>>();
    auto answer = done->get_future();
    hand_over([this, job = std::move(job), done] {
        push_position(job, finished_);
        // Reached after a dropped or refused write too, so a ready future says that the job ran,
        // not that the server holds the position.
        done->set_value();
    });
    return answer;
}

std::future<tl::expected<void, AppError>> ServerWriteQueue::enqueue_position_clear(PositionClear job) {
    auto done = std::make_shared<std::promise<tl::expected<void, AppError>>>();
    auto answer = done->get_future();
    hand_over([job = std::move(job), done] { done->set_value(clear_position(job)); });
    return answer;
}

void ServerWriteQueue::run(const std::stop_token& stop) {
    base::set_current_thread_name(kWriteQueueThreadName);
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock hold(mutex_);
            // Answers false only when a stop is requested and no job waits; with jobs left it
            // answers true even after the request.
            if (!wake_.wait(hold, stop, [this] { return !jobs_.empty(); })) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // A job that throws ends only itself; the next one runs as usual.
        try {
            job();
        } catch (const std::exception& e) {
            log::debug(kWriteQueueLogTarget, "podcast: server write job failed", {{"err", std::string(e.what())}});
        }
    }
}

}  // namespace larkspin::podcast::server
