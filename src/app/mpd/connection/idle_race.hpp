#pragma once
// The wait of an authorised "idle": races the client's next line against the
// changes it asked for, then writes the answer.
#include <tl/expected.hpp>

#include "app/mpd/connection/connection_state.hpp"
#include "app/mpd/idle/change_channel.hpp"

namespace larkspin::mpd::connection {

// Subscribes to `channel` now (earlier changes are not reported) and waits.
// Changes: "changed: <name>" lines, then "OK". A client line (normally "noidle")
// ends the wait unrun with just "OK"; so does the server stopping or the channel
// closing. The client leaving gives EndOfStream with nothing written. Bytes of a
// line only partly read stay in `reader` for the next command. The stream's wait
// limit is lifted while it waits and restarted for the answer.
tl::expected<IdleEnd, StreamError> idle_race(const protocol::Idle& idle, LineReader& reader, ByteStream& stream,
                                            idle::ChangeChannel& channel);

}  // namespace larkspin::mpd::connection
