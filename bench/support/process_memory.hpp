#pragma once
// The resident memory of a process as /proc reports it, for benchmarks that
// set a bound on how much a run may grow: the peak since it was last reset,
// and the size now.
#include <cstdlib>
#include <fstream>
#include <string>

namespace larkspin::bench {

// A "VmHWM:" or "VmRSS:" figure of /proc/<process>/status, in MiB; 0 when absent.
inline double status_mib(const std::string& process, const std::string& field) {
    std::ifstream in("/proc/" + process + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + field.size(), nullptr) / 1024.0;
    }
    return 0;
}

// Starts a new peak of this process's resident size, so the next VmHWM is the
// peak of what runs from here on.
inline void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace larkspin::bench
