#pragma once
// For death tests of code that must end the process when the system refuses
// its threads.
#include <sys/resource.h>

#include <fstream>

namespace larkspin::test {

// Caps the address space just above what the process maps now, so the next
// thread's stack cannot be mapped and the system refuses the thread.
inline void refuse_new_threads() {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (1u << 20);
    const rlimit cap{limit, limit};
    setrlimit(RLIMIT_AS, &cap);
}

}  // namespace larkspin::test
