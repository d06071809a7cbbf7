#pragma once
// A command list: the lines between "command_list_begin" (or
// "command_list_ok_begin") and "command_list_end", collected first and then run
// in order, stopping at the first failure; the answer goes out in one write, or in
// pieces while its commands produce it once it is long.
#include <cstddef>

#include <tl/expected.hpp>

#include "app/mpd/connection/connection_state.hpp"

namespace larkspin::mpd::connection {

inline constexpr std::string_view kCommandListBegin = "command_list_begin";
inline constexpr std::string_view kCommandListOkBegin = "command_list_ok_begin";
inline constexpr std::string_view kCommandListEnd = "command_list_end";
// The raw bytes of the lines of one list are capped, so that a client cannot make
// the server hold an endless list; a client past it is disconnected.
inline constexpr std::size_t kMaxCommandListBytes = 4 * 1024 * 1024;
inline constexpr std::string_view kCommandListTooLongMessage = "command list too long";

// Collects and runs one list; in ok mode every successful command is followed by
// "list_OK". Success also when the stream ended or the server stopped while the
// list was being collected (nothing of it runs then). Fails with the error that
// ends the connection.
tl::expected<void, StreamError> run_command_list(bool ok_mode, ConnectionState& state);

}  // namespace larkspin::mpd::connection
