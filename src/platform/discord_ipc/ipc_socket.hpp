#pragma once
// Finding and opening the Discord client's IPC socket: "discord-ipc-0" to
// "discord-ipc-9" in $XDG_RUNTIME_DIR, then $TMPDIR, then /tmp. A socket whose
// peer runs as another user is refused, so no other account can pose as Discord
// and read what this user plays.
#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/unique_fd.hpp"

namespace larkspin::discord_ipc {

// The socket paths to try, in order, for the folders given (empty ones skipped).
std::vector<std::filesystem::path> socket_candidates(const std::vector<std::string>& folders);

// The folders of the environment: $XDG_RUNTIME_DIR, $TMPDIR, "/tmp".
std::vector<std::string> environment_folders();

// Connects to the first candidate that accepts and runs as our user; the last
// failure's text when none does. Blocking; any thread. The connect, and reads
// and writes on the socket, time out after a few seconds.
tl::expected<base::UniqueFd, std::string> open_ipc_socket(const std::vector<std::filesystem::path>& candidates);

}  // namespace larkspin::discord_ipc
