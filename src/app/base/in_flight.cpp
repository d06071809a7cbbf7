/*
 * Keeps the set of claimed keys behind one mutex: claiming inserts the key, and the claim object
 * removes it when released or destroyed.
 */
#include "app/base/in_flight.hpp"

#include <mutex>
#include <set>
#include <utility>

namespace larkspin::in_flight {
namespace {

std::mutex g_in_flight_mutex;
std::set<std::string, std::less<>> g_in_flight;  // under g_in_flight_mutex

}  // namespace

// The source loses its held flag, so its destructor leaves the key claimed for the new owner.
InFlightClaim::InFlightClaim(InFlightClaim&& other) noexcept
    : key_(std::move(other.key_)), held_(std::exchange(other.held_, false)) {}

InFlightClaim& InFlightClaim::operator=(InFlightClaim&& other) noexcept {
    if (this != &other) {
        // The claim held so far is given back before its key is overwritten.
        release();
        key_ = std::move(other.key_);
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

InFlightClaim::~InFlightClaim() { release(); }

void InFlightClaim::release() noexcept {
    if (!std::exchange(held_, false)) return;
    std::lock_guard lock(g_in_flight_mutex);
    g_in_flight.erase(key_);
}

std::optional<InFlightClaim> claim_in_flight(std::string_view key) {
    std::lock_guard lock(g_in_flight_mutex);
    if (!g_in_flight.emplace(key).second) return std::nullopt;
    return InFlightClaim(std::string(key));
}

}  // namespace larkspin::in_flight
