#pragma once
// The system clock in milliseconds since the epoch, for bounding stored time stamps
// that the database (not the program's replaceable clock) writes.
#include <chrono>
#include <cstdint>

namespace larkspin::test {

inline std::int64_t wall_clock_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace larkspin::test
