/*
 * Every refusal is built by ack_of from a code, a command name and a text, and ack_line later
 * turns the result into the line sent to the client. The functions without a name parameter belong
 * to one command and write its word themselves. The list index stays 0 throughout.
 */
#include "app/mpd/ack_error.hpp"

#include "app/base/error.hpp"
#include "app/mpd/response_lines.hpp"

namespace larkspin::mpd {
namespace {

AckError ack_of(AckCode code, std::string_view command, std::string message) {
    return AckError(static_cast<std::uint32_t>(code), std::string(command), std::move(message));
}

}  // namespace

// Code 2 at index 0 for "move" gives `ACK [2@0] {move} Bad song index`. The line feed is added
// after the message is sanitised, so it is the one that ends the answer.
std::string ack_line(const AckError& error) {
    std::string line = "ACK [";
    line += std::to_string(error.code);
    line += '@';
    line += std::to_string(error.list_index);
    line += "] {";
    line += error.command;
    line += "} ";
    line += sanitize_value(error.message);
    line += '\n';
    return line;
}

AckError not_permitted(std::string_view command) {
    return ack_of(AckCode::Permission, command, "you don't have permission for this command");
}

AckError wrong_password() { return ack_of(AckCode::Password, "password", "incorrect password"); }

AckError invalid_argument(std::string_view command) { return ack_of(AckCode::Argument, command, "invalid argument"); }

// The word appears twice: "foo" gives `ACK [5@0] {foo} unknown command "foo"`.
AckError unknown_command(std::string_view command) {
    return ack_of(AckCode::Unknown, command, "unknown command \"" + std::string(command) + "\"");
}

AckError idle_in_list() { return ack_of(AckCode::Argument, "idle", "idle is not allowed in a list"); }

AckError no_active_profile(std::string_view command) {
    return ack_of(AckCode::NoExist, command, "no active profile");
}

AckError bad_song_index(std::string_view command) { return ack_of(AckCode::Argument, command, "Bad song index"); }

AckError no_such_song(std::string_view command) { return ack_of(AckCode::NoExist, command, "No such song"); }

// The caller's error text reaches the client as the message, always under code 2 whatever kind of
// error it was.
AckError failed_with(std::string_view command, const AppError& error) {
    return ack_of(AckCode::Argument, command, error.to_string());
}

AckError queue_read_failed(std::string_view command) {
    return ack_of(AckCode::Argument, command, "queue read failed");
}

AckError oneshot_single_refused() {
    return ack_of(AckCode::Argument, "single", "oneshot single is not supported");
}

AckError consume_mode_refused() { return ack_of(AckCode::Argument, "consume", "consume mode is not supported"); }

AckError range_move_refused() { return ack_of(AckCode::Argument, "move", "range move is not supported"); }

}  // namespace larkspin::mpd
