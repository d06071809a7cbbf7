/*
 * Keeps the health of one network source: outcomes of operations are sorted into states, and a
 * change of state is logged and announced. State and detail change together under the health
 * mutex, which is released before anything is logged or announced. Refused credentials do not set
 * the state directly but start a background check, with an atomic flag keeping a second one from
 * starting beside it.
 */
#include "app/netlib/live_source.hpp"

#include <utility>

#include "app/netlib/registry.hpp"
#include "app/netlib/runtime.hpp"
#include "app/netlib/source_changes.hpp"
#include "app/netlib/timed_calls.hpp"
#include "core/logging/log.hpp"

namespace larkspin::netlib {

namespace {

constexpr std::string_view kLiveSourceLogTarget = "larkspin_lib::netlib";

// The variant's own name, for the log record.
std::string_view state_variant(SourceState state) noexcept {
    switch (state) {
        case SourceState::Unknown: return "Unknown";
        case SourceState::Online: return "Online";
        case SourceState::Unreachable: return "Unreachable";
        case SourceState::AuthFailed: return "AuthFailed";
    }
    return "Unknown";
}

}  // namespace

std::string_view state_name(SourceState state) noexcept {
    switch (state) {
        case SourceState::Unknown: return "unknown";
        case SourceState::Online: return "online";
        case SourceState::Unreachable: return "unreachable";
        case SourceState::AuthFailed: return "auth_failed";
    }
    return "unknown";
}

SourceState LiveNetworkSource::state() const {
    std::lock_guard lock(health_mutex_);
    return health_.state;
}

std::optional<std::string> LiveNetworkSource::detail() const {
    std::lock_guard lock(health_mutex_);
    return health_.detail;
}

SourceHealth LiveNetworkSource::health() const {
    std::lock_guard lock(health_mutex_);
    return health_;
}

void LiveNetworkSource::set_state(SourceState state, std::optional<std::string> detail) {
    SourceState previous;
    {
        std::lock_guard lock(health_mutex_);
        // Read and replaced under one lock, so when two threads report the same new state only one
        // of them sees a change and announces it.
        previous = health_.state;
        health_.state = state;
        std::swap(health_.detail, detail);
    }
    // The lock is already released here, so a listener that calls state() or health() in response
    // does not deadlock on the non-recursive mutex.
    if (previous == state) return;
    log::info(kLiveSourceLogTarget, "network source state", {{"source", id_}, {"state", state_variant(state)}});
    notify_sources_changed(SourcesChange::Health);
}

void LiveNetworkSource::note_outcome(const NetError* failure) {
    if (failure == nullptr) {
        set_state(SourceState::Online, std::nullopt);
        return;
    }
    using Kind = NetError::Kind;
    switch (failure->kind) {
        case Kind::Unreachable:
        case Kind::Handshake:
        case Kind::Tls: set_state(SourceState::Unreachable, failure->display()); return;
        // Even a failed operation can prove that the server answers, so these also clear an
        // earlier error text.
        case Kind::NotFound:
        case Kind::Protocol: set_state(SourceState::Online, std::nullopt); return;
        case Kind::Auth:
        case Kind::SessionRefused: probe_once(); return;
        case Kind::Offline:
        case Kind::Released: return;
    }
}

void LiveNetworkSource::probe_once() {
    if (state() == SourceState::AuthFailed) return;
    // The exchange tests and sets in one step: of two threads arriving together, one gets false
    // and goes on, the other gets true and leaves.
    if (probe_running_.exchange(true)) return;
    // Clears the flag however the check ends: returned, thrown (the task is then
    // logged and dropped), or never run because the threads stopped first; a flag
    // left set would keep this source from ever being checked again.
    auto clear_flag = std::shared_ptr<void>(nullptr, [self = shared_from_this()](void*) {
        self->probe_running_.store(false);
    });
    // A source removed meanwhile is not checked.
    auto registered = sources::get(id_);
    if (!registered) return;
    runtime::spawn([registered = std::move(registered), clear_flag = std::move(clear_flag)] {
        (void)probe(registered);
    });
}

}  // namespace larkspin::netlib
