#pragma once
// One configured network source at run time: its id, display name, transport
// and health. Every outcome of an operation on the source updates the health;
// a change of state is logged and announced ("network-source:changed").
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/netlib/backend.hpp"

namespace larkspin::netlib {

// Stored as one byte; 2 and above mean "not usable": callers refuse work on the
// source's tracks without contacting it.
enum class SourceState : std::uint8_t { Unknown = 0, Online = 1, Unreachable = 2, AuthFailed = 3 };

// "unknown", "online", "unreachable", "auth_failed": the interface's names.
std::string_view state_name(SourceState state) noexcept;
inline bool is_usable(SourceState state) noexcept { return state < SourceState::Unreachable; }

struct SourceHealth {
    SourceState state = SourceState::Unknown;
    std::optional<std::string> detail;  // the text of the error that set the state
};

// Shared by reference count: the registry holds one reference, each caller that
// looked the source up holds another, and a call still running on the transport
// holds the transport. Every member is safe from any thread.
class LiveNetworkSource : public std::enable_shared_from_this<LiveNetworkSource> {
public:
    LiveNetworkSource(std::string id, std::string name, std::shared_ptr<NetworkBackend> backend)
        : id_(std::move(id)), name_(std::move(name)), backend_(std::move(backend)) {}
    LiveNetworkSource(const LiveNetworkSource&) = delete;
    LiveNetworkSource& operator=(const LiveNetworkSource&) = delete;

    const std::string& id() const noexcept { return id_; }
    const std::string& name() const noexcept { return name_; }
    const std::shared_ptr<NetworkBackend>& backend() const noexcept { return backend_; }

    SourceState state() const;
    std::optional<std::string> detail() const;
    SourceHealth health() const;

    // Replaces state and detail. Only a change of state is logged ("network
    // source state") and announced; a new detail alone raises nothing.
    void set_state(SourceState state, std::optional<std::string> detail);

    // Records the outcome of one operation (`failure` null for a success):
    // success, not found and plain messages mean the server answered (Online);
    // unreachable, handshake and certificate failures make it Unreachable with
    // the error's display text; a refusal of the credentials starts probe_once;
    // offline and released change nothing.
    void note_outcome(const NetError* failure);
    template <class T>
    void note_result(const NetResult<T>& result) {
        note_outcome(result ? nullptr : &result.error());
    }

    // Starts one background check of the source, unless it is AuthFailed already
    // or a check started here still runs; the check decides between Online,
    // Unreachable and AuthFailed. Never waits.
    void probe_once();

private:
    const std::string id_;
    const std::string name_;
    const std::shared_ptr<NetworkBackend> backend_;
    mutable std::mutex health_mutex_;
    SourceHealth health_;  // under health_mutex_
    std::atomic<bool> probe_running_{false};
};

}  // namespace larkspin::netlib
