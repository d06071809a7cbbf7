#pragma once
// The process-wide objects that playing streams shares with the other kinds of
// playback that have no library row, registered once at start-up.
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::startup {

// Registers the synthetic track ids, the detached play queues and the radio
// now-playing slot, each only when no instance is managed yet, so that every
// user of one finds the same.
void install_radio(const framework::AppHandle& app);

}  // namespace larkspin::startup
