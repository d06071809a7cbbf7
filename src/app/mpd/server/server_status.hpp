#pragma once
// The server's status record and the cell that holds it. The worker replaces the
// record after every start and marks it stopped; the accept loop marks it failed
// on a fatal accept error; status requests copy it. Every change and copy is one
// short section under the cell's lock, so readers never see half a change.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace larkspin::mpd {

struct MpdStatus {
    bool enabled = false;  // of the configuration the last start was given; a stop keeps it
    bool running = false;
    std::optional<std::string> bound_address;  // "host:port" while running
    std::optional<std::uint16_t> port;         // the bound port while running
    std::optional<std::string> last_error;     // of the last failed start or accept; cleared by a good start

    bool operator==(const MpdStatus&) const = default;
};

// Shared by the worker thread and the accept loop; any thread.
class StatusCell {
public:
    void reset(MpdStatus status);
    MpdStatus copy() const;
    // Not running any more; `enabled` and `last_error` stay.
    void mark_stopped();
    // Ended by a fatal accept error: stopped, with "accept: " and the error's text.
    void mark_accept_failed(const std::string& error_text);

private:
    mutable std::mutex mutex_;
    MpdStatus status_;
};

}  // namespace larkspin::mpd
