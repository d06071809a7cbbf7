#pragma once
// Entering a user namespace of the benchmark's own with a network namespace of
// its own, where only loopback is up: nothing the benchmark or the programs it
// starts send (a multicast, a fuzzed call's download) reaches a real network.
// Call before main, while the process has one thread.
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace larkspin::bench {

// Empty once inside; otherwise why the benchmark could not enter.
inline std::string enter_own_network() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return "no user namespaces here";
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    if (std::system("ip link set lo up") != 0) return "ip link set lo up failed";
    return {};
}

}  // namespace larkspin::bench
