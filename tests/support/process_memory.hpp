#pragma once
// What this process holds, read from /proc: resident sizes and threads. For
// tests that bound the memory or threads a piece of work may take.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace larkspin::test {

// A KiB field of /proc/self/status ("VmRSS:", "VmHWM:"); 0 when absent.
inline std::uint64_t status_kib(std::string_view field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::strtoull(line.c_str() + field.size(), nullptr, 10);
    return 0;
}

// Sets the peak resident size ("VmHWM:") back to the present one.
inline void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Threads of this process whose name (as the system keeps it) is `name`.
inline std::size_t threads_named(std::string_view name) {
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++count;
    }
    return count;
}

}  // namespace larkspin::test
