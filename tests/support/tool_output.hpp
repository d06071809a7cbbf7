#pragma once
// The standard output of a tool run to completion, for tests that read what an
// independent program (ffmpeg, metaflac, ffprobe) says about a file.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace larkspin::test {

// Runs argv (each argument single-quoted for the shell; none may hold a quote)
// and answers its standard output; empty when it cannot be started.
inline std::string tool_output(const std::vector<std::string>& argv) {
    std::string command;
    for (const auto& arg : argv) {
        // Each argument single-quoted for the shell, a quote inside it as '\''.
        command += '\'';
        for (const char c : arg) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += "' ";
    }
    command += "2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// The BLAKE3 digest of a file in hex, as the b3sum tool prints it; empty when the
// tool cannot be run.
inline std::string b3sum_of(const std::filesystem::path& file) {
    return tool_output({"b3sum", "--no-names", file.string()}).substr(0, 64);
}

}  // namespace larkspin::test
