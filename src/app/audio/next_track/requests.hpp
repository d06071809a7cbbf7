#pragma once
// The ways to ask the planner for work; each starts a background task on the
// shared runtime's blocking pool with a copy of the handle and returns at once.
// Asking freely is harmless: a revision that finds nothing to do ends quietly.
#include "platform/framework/app_handle.hpp"

namespace larkspin::next_track {

// After anything that changes what comes next (repeat or shuffle mode, queue
// edits): a revision, then the network pre-read.
void request_revision(const framework::AppHandle& app);
// When a network pre-read has completed: a revision alone.
void request_revision_only(const framework::AppHandle& app);
// At every track change: a revision and pre-read, only when network sources exist.
void request_revision_if_network(const framework::AppHandle& app);
// The network situation changed (offline mode, a source's reachability):
// "network-source:changed" to the interface, then a revision and pre-read, so
// that the planner drops or restores network tracks.
void notify_network_sources_changed(const framework::AppHandle& app);
// The registered sources were replaced (a reload, a reset): as above, with the
// queue entries of sources no longer registered dropped before the revision.
void notify_network_sources_replaced(const framework::AppHandle& app);
// At every library track start: the network pre-read, only when network sources exist.
void request_prefetch(const framework::AppHandle& app);

}  // namespace larkspin::next_track
