#pragma once
// What one connection task holds while it runs, and the two calls it makes out
// of the framing: running a command and waiting in idle.
#include <cstdint>
#include <functional>
#include <vector>

#include <tl/expected.hpp>

#include "app/mpd/ack_error.hpp"
#include "app/mpd/connection/answer_writer.hpp"
#include "app/mpd/connection/byte_stream.hpp"
#include "app/mpd/connection/line_reader.hpp"
#include "app/mpd/connection/pending_command_list.hpp"
#include "app/mpd/protocol/command.hpp"
#include "app/mpd/response_lines.hpp"

namespace larkspin::mpd::connection {

using CommandAnswer = tl::expected<std::vector<ResponsePair>, AckError>;

// Runs one parsed command (never Idle outside a command list). May set
// `authorised` (a correct password). A long answer may be written to `out` while
// it is produced; the returned pairs (or the ACK) follow what was written there.
// Called on the connection's own thread.
using ExecuteCommand =
    std::function<CommandAnswer(const protocol::MpdCommand& command, bool& authorised, AnswerWriter& out)>;

enum class IdleEnd : std::uint8_t {
    Answered,     // the answer is written; go on reading commands
    EndOfStream,  // the client left while idle; end quietly
};

// Waits for changes for an authorised idle and writes its answer. It may read a
// client line through `reader` (which ends the idle), so it gets both.
using RunIdle = std::function<tl::expected<IdleEnd, StreamError>(const protocol::Idle& idle, LineReader& reader,
                                                                  ByteStream& stream)>;

struct ConnectionHooks {
    ExecuteCommand execute;
    RunIdle idle;
};

// Owned by the connection task; dropped when the connection ends.
struct ConnectionState {
    ByteStream& stream;
    const ConnectionHooks& hooks;
    bool authorised = false;
    LineReader reader;
    PendingCommandList pending_list{kMaxCommandListBytes};  // the lines of the list being collected
};

}  // namespace larkspin::mpd::connection
