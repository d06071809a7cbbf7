#pragma once
// A test seam for clients built deep inside the code under test: while a
// ScopedTestNetwork lives, every client created adds its name resolutions, may
// reach loopback servers under the public-only guard, trusts its CA file, and
// has each time-out cut to its cap. Never used outside tests.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/http/client.hpp"

namespace larkspin::http {

struct TestNetwork {
    std::vector<std::string> resolve;   // "host:port:address", added to every client's own
    bool allow_loopback = false;
    std::string ca_file;                // trust roots for local TLS servers
    std::optional<std::chrono::milliseconds> timeout_cap;  // connect, wait and (when set) total time-outs at most this
    // A client left at kDefaultWaitTimeout waits this long instead, so a test that
    // a caller's own limit replaces the default need not outwait half a minute.
    std::optional<std::chrono::milliseconds> default_wait;
};

// One at a time, for the life of a test; not thread-safe against clients being
// created while it is installed or removed.
class ScopedTestNetwork {
public:
    explicit ScopedTestNetwork(TestNetwork network);
    ~ScopedTestNetwork();
    ScopedTestNetwork(const ScopedTestNetwork&) = delete;
    ScopedTestNetwork& operator=(const ScopedTestNetwork&) = delete;
};

// Applies the installed seam, if any, to options of a client being created.
void apply_test_network(ClientOptions& options);

}  // namespace larkspin::http
