/*
 * Holds one process-wide TestNetwork, which ScopedTestNetwork installs and clears and
 * apply_test_network copies into a client's options. The mutex guards only the pointer; the object
 * behind it is const.
 */
#include "core/http/test_network.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

namespace larkspin::http {
namespace {

std::mutex g_mutex;
std::shared_ptr<const TestNetwork> g_network;

std::chrono::milliseconds capped(std::chrono::milliseconds value, std::chrono::milliseconds cap) {
    return std::min(value, cap);
}

}  // namespace

ScopedTestNetwork::ScopedTestNetwork(TestNetwork network) {
    std::lock_guard lock(g_mutex);
    g_network = std::make_shared<const TestNetwork>(std::move(network));
}

ScopedTestNetwork::~ScopedTestNetwork() {
    // Clears the slot without bringing back an earlier network, so scopes must not be nested.
    std::lock_guard lock(g_mutex);
    g_network.reset();
}

void apply_test_network(ClientOptions& options) {
    std::shared_ptr<const TestNetwork> network;
    {
        std::lock_guard lock(g_mutex);
        // The copied pointer keeps the network alive after the lock is released.
        network = g_network;
    }
    if (!network) return;
    options.resolve.insert(options.resolve.end(), network->resolve.begin(), network->resolve.end());
    if (network->allow_loopback) options.allow_loopback = true;
    if (!network->ca_file.empty()) options.ca_file = network->ca_file;
    // Comes before the cap, so the replacement is cut too: 500 ms under a cap of 200 ms becomes
    // 200 ms.
    if (network->default_wait && options.wait_timeout == kDefaultWaitTimeout)
        options.wait_timeout = *network->default_wait;
    if (const auto cap = network->timeout_cap) {
        options.connect_timeout = capped(options.connect_timeout, *cap);
        options.wait_timeout = capped(options.wait_timeout, *cap);
        if (options.total_timeout) options.total_timeout = capped(*options.total_timeout, *cap);
    }
}

}  // namespace larkspin::http
