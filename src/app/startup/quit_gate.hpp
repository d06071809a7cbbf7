#pragma once
#include <atomic>

namespace larkspin {

// Records that the user really asked to quit, so closing the main window then
// ends the program instead of hiding it. Registered as false at start-up.
struct QuitGate {
    std::atomic<bool> quitting{false};
};

}  // namespace larkspin
