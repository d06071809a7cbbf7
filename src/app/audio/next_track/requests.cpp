/*
 * Wraps planner work into background jobs, so callers never wait for the database or the action
 * lock. The jobs are built from three steps, always in the order prune, revise, pre-read, and each
 * request picks the steps it needs.
 */
#include "app/audio/next_track/requests.hpp"

#include "app/audio/next_track/network_queue_prune.hpp"
#include "app/audio/next_track/network_sources.hpp"
#include "app/audio/next_track/revise.hpp"
#include "app/netlib/source_changes.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::next_track {
namespace {

template <class Job>
void spawn_planner_task(const framework::AppHandle& app, Job job) {
    if (!app.runtime) return;
    // The handle is captured by value because the job may run after the caller has returned.
    app.runtime->spawn_blocking([app, job] { job(app); });
}

void revise_then_prefetch(const framework::AppHandle& app) {
    // The revision comes first because it may top up the queue, which changes the entry the
    // pre-read looks for.
    revise(app);
    prefetch_network_next(app);
}

void prune_then_revise(const framework::AppHandle& app) {
    // Pruning takes the action lock and releases it on return, before the revision takes it again.
    output::prune_network_queue(app);
    revise_then_prefetch(app);
}

}  // namespace

void request_revision(const framework::AppHandle& app) { spawn_planner_task(app, revise_then_prefetch); }

// Leaves out the pre-read, as this is what a finished pre-read itself calls.
void request_revision_only(const framework::AppHandle& app) { spawn_planner_task(app, revise); }

void request_revision_if_network(const framework::AppHandle& app) {
    if (network_sources_configured()) spawn_planner_task(app, revise_then_prefetch);
}

void request_prefetch(const framework::AppHandle& app) {
    if (network_sources_configured()) spawn_planner_task(app, prefetch_network_next);
}

void notify_network_sources_changed(const framework::AppHandle& app) {
    app.emit(netlib::kSourcesChangedEvent, "null");
    spawn_planner_task(app, revise_then_prefetch);
}

void notify_network_sources_replaced(const framework::AppHandle& app) {
    app.emit(netlib::kSourcesChangedEvent, "null");
    spawn_planner_task(app, prune_then_revise);
}

}  // namespace larkspin::next_track
