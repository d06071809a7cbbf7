#pragma once
// The client side of the loopback bridge, which is all `larkspin call` needs: where
// the running bridge publishes itself, and one command sent to it and answered.
// It stands on the base and the JSON records alone, with plain sockets, so the
// `larkspin` command that runs it loads none of the program's libraries.
#include <filesystem>
#include <optional>
#include <string_view>

namespace larkspin::bridge_client {

// $XDG_RUNTIME_DIR/larkspin/bridge.json, else $XDG_STATE_HOME/app.larkspin/bridge.json
// (~/.local/state/app.larkspin/bridge.json).
std::filesystem::path default_info_file();

// The exit statuses of `larkspin call`, each its own so a script can tell them
// apart.
inline constexpr int kCallAnswered = 0;    // the answer is on standard output
inline constexpr int kCallFailed = 1;      // the command failed; its error value is on standard output
inline constexpr int kCallMisused = 2;     // the call itself is wrong: its usage, or arguments that are not JSON
inline constexpr int kCallNotRunning = 3;  // no player is running, or it cannot be reached

// `larkspin call <command> [json-args]`: prints the answer JSON (or the error
// value) on stdout and returns one of the statuses above (with a message on
// stderr for the last two). Blocks until the answer has come, however long the
// command takes; only the connection is given up after 5 s.
int run_call_client(std::string_view command, std::optional<std::string_view> args_json,
                    const std::filesystem::path& info_file);

}  // namespace larkspin::bridge_client
