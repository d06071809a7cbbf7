#pragma once
// The MPD error answer, its ACK line "ACK [code@index] {command} message", and
// every refusal the server gives: the codes and texts live here and nowhere else,
// so a client reads the same answer for the same fault from every command.
#include <cstdint>
#include <string>
#include <string_view>

namespace larkspin {
class AppError;
}

namespace larkspin::mpd {

struct AckError {
    std::string command;
    std::string message;
    std::uint32_t code = 0;
    // The failing command's position inside a command list; the connection sets
    // it, everything else leaves it 0.
    std::uint32_t list_index = 0;

    AckError() = default;
    AckError(std::uint32_t error_code, std::string command_name, std::string text)
        : command(std::move(command_name)), message(std::move(text)), code(error_code) {}

    bool operator==(const AckError&) const = default;
};

// The ACK line with its line feed. The command name is written unchanged; the
// message is sanitised so it stays on the one line. Pure.
std::string ack_line(const AckError& error);

// The codes clients branch on.
enum class AckCode : std::uint32_t {
    Argument = 2,    // a bad argument, a bad index or a failed operation
    Password = 3,    // a wrong password
    Permission = 4,  // not authorised yet
    Unknown = 5,     // a command word this server does not know
    NoExist = 50,    // no such song, or no active profile
};

// Each refusal carries the command name it is given (as the client wrote it
// where it came from the client). Pure.
AckError not_permitted(std::string_view command);
AckError wrong_password();
AckError invalid_argument(std::string_view command);
AckError unknown_command(std::string_view command);
AckError idle_in_list();
// Whatever made the profile unreachable.
AckError no_active_profile(std::string_view command);
AckError bad_song_index(std::string_view command);
AckError no_such_song(std::string_view command);
// A database operation or queue service failed: code 2 with its display text.
AckError failed_with(std::string_view command, const AppError& error);
AckError queue_read_failed(std::string_view command);
AckError oneshot_single_refused();
AckError consume_mode_refused();
AckError range_move_refused();

}  // namespace larkspin::mpd
