#pragma once
// The CPU time another process (a child the benchmark started) has used so far,
// read from /proc, for benchmarks that compare CPU seconds across programs.
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace larkspin::bench {

// CPU seconds (user and system, every thread) of process `pid`; 0 when unknown.
inline double process_cpu_seconds_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // Fields after the command name, which ends at the last ')': utime and
    // stime are the 12th and 13th of them.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string skipped;
    for (int i = 0; i < 11; ++i) fields >> skipped;
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace larkspin::bench
