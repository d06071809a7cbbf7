/*
 * Walks the compact text once with the nesting depth as its only layout state, and copies strings
 * whole so that brackets, commas and colons inside them don't affect the layout.
 */
#include "core/wire/pretty_json.hpp"

#include <cstddef>

namespace larkspin::wire {

namespace {

void new_line(std::string& out, std::size_t depth) {
    out.push_back('\n');
    out.append(depth * 2, ' ');
}

// Copies the string that opens at compact[i] and returns the index after it.
std::size_t copy_string(std::string_view compact, std::size_t i, std::string& out) {
    const std::size_t start = i++;
    while (i < compact.size() && compact[i] != '"') i += compact[i] == '\\' ? 2 : 1;
    i = i < compact.size() ? i + 1 : compact.size();
    out.append(compact.substr(start, i - start));
    return i;
}

}  // namespace

std::string pretty_json(std::string_view compact) {
    std::string out;
    out.reserve(compact.size() + compact.size() / 2);
    std::size_t depth = 0;
    for (std::size_t i = 0; i < compact.size();) {
        const char c = compact[i];
        if (c == '"') {
            i = copy_string(compact, i, out);
            continue;
        }
        const bool opens = c == '{' || c == '[';
        // An empty pair is consumed whole, so its closing bracket doesn't reach the branch that
        // lowers depth.
        if (opens && i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
            out.append(compact.substr(i, 2));
            i += 2;
            continue;
        }
        if (opens) {
            out.push_back(c);
            new_line(out, ++depth);
        } else if (c == '}' || c == ']') {
            // depth is unsigned, so a surplus closing bracket keeps it at 0 instead of wrapping to
            // a huge indent.
            new_line(out, depth > 0 ? --depth : 0);
            out.push_back(c);
        } else if (c == ',') {
            out.push_back(c);
            new_line(out, depth);
        } else if (c == ':') {
            out.append(": ");
        } else {
            out.push_back(c);
        }
        ++i;
    }
    return out;
}

}  // namespace larkspin::wire
