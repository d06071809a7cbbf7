#pragma once
// The commands that link local tracks to companion-server tracks: the
// reconciliation scan and its cancel, the review of single links (list,
// confirm, reject, remove, playback preference) and the copies of a rating or a
// favourite across a link.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

void register_remote_link_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
