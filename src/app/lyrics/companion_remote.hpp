#pragma once
// The lyrics lookup's way to the companion server: the active profile's remote
// client (its server address and bearer token, one token refresh and retry after
// a 401, offline mode refused before sending), loaded afresh for each lookup.
#include <memory>

#include "app/lyrics/companion_lyrics.hpp"

namespace larkspin::framework {
class ManagedState;
}

namespace larkspin::lyrics {

// An access whose finder reads `AppState` and the value seal from `state` when
// it is asked, so it can be registered before the seal is; it keeps only a weak
// reference, so registering it in that same state makes no cycle. No client
// when the state is gone, no profile is active, or the profile is not signed in
// to a server (a failed load counts as none).
CompanionLyricsAccess remote_client_access(std::weak_ptr<framework::ManagedState> state);

}  // namespace larkspin::lyrics
