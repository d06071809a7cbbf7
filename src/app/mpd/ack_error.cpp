#include "app/mpd/ack_error.hpp"

#include "app/mpd/response_lines.hpp"

namespace larkspin::mpd {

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

}  // namespace larkspin::mpd
