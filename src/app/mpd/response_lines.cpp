#include "app/mpd/response_lines.hpp"

namespace larkspin::mpd {

std::string format_pairs(const std::vector<ResponsePair>& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        out += key;
        out += ": ";
        for (const char c : value) out += (c == '\n' || c == '\r') ? ' ' : c;
        out += '\n';
    }
    return out;
}

}  // namespace larkspin::mpd
