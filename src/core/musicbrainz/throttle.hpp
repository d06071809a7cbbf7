#pragma once
// The one request throttle that every MusicBrainz client of the process shares,
// so that together they keep the service's spacing between two requests however
// many of them run (tag proposals, metadata, enrichment, discovery, release
// radar). Created on first use and shared by reference count; the clients wait
// on it before each request.
#include <chrono>
#include <memory>

namespace larkspin::musicbrainz {

// The service asks for about one request a second; the extra tenth is margin.
inline constexpr std::chrono::nanoseconds kMinRequestSpacing =
    std::chrono::seconds(1) + std::chrono::nanoseconds(100'000'000);

class MusicbrainzThrottle {
public:
    explicit MusicbrainzThrottle(std::chrono::nanoseconds min_spacing) : min_spacing_(min_spacing) {}
    MusicbrainzThrottle(const MusicbrainzThrottle&) = delete;
    MusicbrainzThrottle& operator=(const MusicbrainzThrottle&) = delete;

    std::chrono::nanoseconds min_spacing() const noexcept { return min_spacing_; }

private:
    const std::chrono::nanoseconds min_spacing_;
};

// A new reference to the process's throttle, made with the 1.1 s spacing by the
// first call (callers racing that first call all wait for the one creation).
std::shared_ptr<MusicbrainzThrottle> musicbrainz_throttle();

}  // namespace larkspin::musicbrainz
