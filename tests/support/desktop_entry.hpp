#pragma once
// A desktop entry read as the desktop reads it: a key's value of the
// "[Desktop Entry]" group with the value escapes undone, and an Exec line split
// into the arguments a launcher starts, after the freedesktop quoting rules for
// desktop files. Written from those rules, not from the program's writer, so the
// test catches the writer's faults.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::test {

// The value of `key` in the "[Desktop Entry]" group of `text`, escapes ("\s",
// "\n", "\t", "\r", "\\") undone; none when the group has no such key.
inline std::optional<std::string> desktop_entry_value(const std::string& text, std::string_view key) {
    bool in_group = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (line.starts_with('[')) {
            in_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_group || !line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
        std::string value;
        for (std::size_t i = key.size() + 1; i < line.size(); ++i) {
            if (line[i] != '\\' || i + 1 == line.size()) {
                value += line[i];
                continue;
            }
            switch (line[++i]) {
                case 's': value += ' '; break;
                case 'n': value += '\n'; break;
                case 't': value += '\t'; break;
                case 'r': value += '\r'; break;
                default: value += line[i];
            }
        }
        return value;
    }
    return std::nullopt;
}

// The arguments of an Exec value (escapes already undone): split at spaces
// outside double quotes; inside them a backslash keeps the next '"', '`', '$' or
// '\'; "%%" is one '%'. None when a quote is left open.
inline std::optional<std::vector<std::string>> exec_arguments(const std::string& exec) {
    std::vector<std::string> args;
    std::string arg;
    bool quoted = false, have = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
            arg += exec[++i];
            have = true;
        } else if (quoted) {
            if (c == '"') quoted = false;
            else if (c == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                arg += exec[++i];
            else arg += c;
        } else if (c == '"') {
            quoted = have = true;
        } else if (c == ' ') {
            if (have) args.push_back(arg);
            arg.clear();
            have = false;
        } else {
            arg += c;
            have = true;
        }
    }
    if (quoted) return std::nullopt;
    if (have) args.push_back(arg);
    return args;
}

}  // namespace larkspin::test
