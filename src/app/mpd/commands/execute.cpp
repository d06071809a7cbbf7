#include "app/mpd/commands/execute.hpp"

namespace larkspin::mpd::commands {

// Placeholder until the command set lands: every command is refused.
connection::CommandAnswer execute(const protocol::MpdCommand& /*command*/, const MpdContext& /*context*/,
                                  bool& /*authorised*/) {
    return tl::make_unexpected(AckError(5, "", "unknown command"));
}

}  // namespace larkspin::mpd::commands
