#pragma once
// One queued change turned into one call of the companion server's API under
// its operation id, and the server's answer. Touches no table: the push pass
// settles the outcome. Blocks on the network.
#include <variant>

#include <tl/expected.hpp>

#include "app/remote/changes/mutation_store.hpp"
#include "app/remote/remote_error.hpp"
#include "app/remote/song_records.hpp"

namespace larkspin::remote {
class RemoteClient;
}

namespace larkspin::remote::drain {

// Accepted with nothing to read, a creation's answer, or an edited track.
using SendOutcome = std::variant<std::monostate, Created, SongItem>;

tl::expected<SendOutcome, RemoteRequestError> send_change(const RemoteClient& client,
                                                   const mutation::PendingChange& pending);

}  // namespace larkspin::remote::drain
