#pragma once
// Work that only one task at a time may do for a given key (the download of one
// companion-server track): a process-wide set of keys, claimed before the work
// and given back when the claim goes, however the work ends. Any thread; the lock
// is held only for one insertion or removal.
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::in_flight {

// The proof of a claim; it gives its key back when it goes. Movable, not copyable.
class InFlightClaim {
public:
    InFlightClaim(InFlightClaim&& other) noexcept;
    InFlightClaim& operator=(InFlightClaim&& other) noexcept;
    InFlightClaim(const InFlightClaim&) = delete;
    InFlightClaim& operator=(const InFlightClaim&) = delete;
    ~InFlightClaim();

    const std::string& key() const { return key_; }

private:
    friend std::optional<InFlightClaim> claim_in_flight(std::string_view key);
    explicit InFlightClaim(std::string key) : key_(std::move(key)), held_(true) {}
    void release() noexcept;

    std::string key_;
    bool held_ = false;
};

// A claim on `key` (compared byte for byte; the empty key is a key too), or none
// while another claim holds it.
std::optional<InFlightClaim> claim_in_flight(std::string_view key);

}  // namespace larkspin::in_flight
