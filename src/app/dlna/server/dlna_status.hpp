#pragma once
// What the server's worker reports: the outcome of the last start or stop.
#include <optional>
#include <string>

namespace larkspin::dlna {

// The all-empty value is also what a worker that cannot answer gives.
struct DlnaStatus {
    std::string server_name;
    std::optional<std::string> bound_url;   // "http://host:port" while running
    std::optional<std::string> last_error;  // of the last start; cleared by a good one
    bool enabled = false;                   // the flag of the last start's configuration
    bool running = false;

    bool operator==(const DlnaStatus&) const = default;
};

}  // namespace larkspin::dlna
