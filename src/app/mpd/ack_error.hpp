#pragma once
// The MPD error answer and its ACK line: "ACK [code@index] {command} message".
#include <cstdint>
#include <string>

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

}  // namespace larkspin::mpd
