#pragma once
// One pass over the scrobble queue: the due Last.fm rows, then the due
// ListenBrainz rows, one request at a time, each outcome written back to the row
// (sent or refused for good: gone; anything else: retried later). Blocking.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin {
class AppState;
}
namespace larkspin::credential_store {
class ValueSeal;
}

namespace larkspin::scrobbler {

struct ScrobbleServices {
    std::shared_ptr<AppState> state;
    std::shared_ptr<credential_store::ValueSeal> seal;
    // Sends an interface event with the payload null.
    std::function<void(std::string_view)> announce;
    // Asked before each request: true ends the pass there (the program exits);
    // the rows not reached stay as they are.
    std::function<bool()> stopping;
};

// Each phase gives none, or the text of the failure that stopped it before
// anything was sent.
std::optional<std::string> drain_lastfm(const ScrobbleServices& services);
std::optional<std::string> drain_listenbrainz(const ScrobbleServices& services);

// Both phases, the second also after the first failed; the first one's failure
// wins.
std::optional<std::string> tick(const ScrobbleServices& services);

}  // namespace larkspin::scrobbler
