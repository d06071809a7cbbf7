/*
 * The opener is written inside call_once before the flag is stored with release, so a caller whose
 * acquire load sees the flag also sees the complete opener, without taking a lock.
 */
#include "core/playback/stream/network_opener.hpp"

#include <atomic>
#include <mutex>

namespace larkspin::playback {

namespace {
// Set once at start-up, then only read.
std::once_flag g_opener_once;
NetworkOpener g_opener;
std::atomic<bool> g_opener_set{false};
}  // namespace

void decode::set_network_opener(NetworkOpener opener) {
    std::call_once(g_opener_once, [&] {
        g_opener = std::move(opener);
        g_opener_set.store(true, std::memory_order_release);
    });
}

const NetworkOpener* network_opener() {
    return g_opener_set.load(std::memory_order_acquire) ? &g_opener : nullptr;
}

}  // namespace larkspin::playback
