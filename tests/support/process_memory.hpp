#pragma once
// What a process holds, read from /proc: resident sizes, threads and mapped
// files. For tests that bound the memory or threads a piece of work may take, or
// check that a library is opened only when it is needed. `pid` 0 is this
// process; another must belong to the same user.
#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

namespace larkspin::test {

// Under the address sanitizer freed blocks wait in its quarantine and every block
// carries red zones; under the thread sanitizer every page touched brings shadow
// pages of its own. Either way a resident size no longer tells what the code itself
// holds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kResidentSizeTellsOurUse = false;
#else
inline constexpr bool kResidentSizeTellsOurUse = true;
#endif

inline std::filesystem::path proc_dir(pid_t pid) {
    return pid == 0 ? std::filesystem::path("/proc/self") : std::filesystem::path("/proc") / std::to_string(pid);
}

// A KiB field of the process's status ("VmRSS:", "VmHWM:"); 0 when absent.
inline std::uint64_t status_kib(std::string_view field, pid_t pid = 0) {
    std::ifstream in(proc_dir(pid) / "status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::strtoull(line.c_str() + field.size(), nullptr, 10);
    return 0;
}

// Sets the peak resident size ("VmHWM:") back to the present one.
inline void reset_peak_resident(pid_t pid = 0) { std::ofstream(proc_dir(pid) / "clear_refs") << "5"; }

// The names of the process's threads, as the system keeps them.
inline std::multiset<std::string> thread_names(pid_t pid = 0) {
    std::multiset<std::string> names;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(proc_dir(pid) / "task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line)) names.insert(line);
    }
    return names;
}

// Threads of the process whose name (as the system keeps it) is `name`.
inline std::size_t threads_named(std::string_view name, pid_t pid = 0) {
    return thread_names(pid).count(std::string(name));
}

// Whether the process has mapped a file whose path holds `name` ("libavformat.so",
// for one).
inline bool has_mapped(std::string_view name, pid_t pid = 0) {
    std::ifstream maps(proc_dir(pid) / "maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

}  // namespace larkspin::test
