#pragma once
// A command list: the lines between "command_list_begin" (or
// "command_list_ok_begin") and "command_list_end", collected first and then run
// in order, stopping at the first failure; the answer goes out in one write, or in
// pieces while its commands produce it once it is long.
#include <cstddef>

#include <tl/expected.hpp>

#include "app/mpd/connection/connection_state.hpp"
#include "app/mpd/connection/pending_command_list.hpp"

namespace larkspin::mpd::connection {

inline constexpr std::string_view kCommandListBegin = "command_list_begin";
inline constexpr std::string_view kCommandListOkBegin = "command_list_ok_begin";
inline constexpr std::string_view kCommandListEnd = "command_list_end";
// Collects and runs one list; in ok mode every successful command is followed by
// "list_OK". Success also when the stream ended or the server stopped while the
// list was being collected (nothing of it runs then). Fails with the error that
// ends the connection: a list past kMaxCommandListBytes fails as soon as its
// bytes pass the cap. The list's lines are kept in `state.pending_list`, which is
// empty again afterwards.
tl::expected<void, StreamError> run_command_list(bool ok_mode, ConnectionState& state);

}  // namespace larkspin::mpd::connection
