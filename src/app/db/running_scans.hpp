#pragma once
// Whether a folder scan is running, as the database's background work needs to
// know it: the scans sit above this module, so start-up installs their answer
// here once, before any scan can start. Until then no scan can run and the
// answer is false. Any thread may ask; asking takes one short lock.
#include <functional>

namespace larkspin::running_scans {

// Replaces the installed answer (an empty function: none).
void install(std::function<bool()> any_running);

// The installed answer, asked now; false when none is installed.
bool any();

}  // namespace larkspin::running_scans
