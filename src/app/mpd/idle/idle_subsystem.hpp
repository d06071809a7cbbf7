#pragma once
// The parts of the player an MPD client can wait on with "idle", and the filter
// one idle command builds from its arguments.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::mpd::idle {

enum class IdleSubsystem : std::uint8_t { Player = 0, Playlist = 1, Mixer = 2, Options = 3 };

// "player", "playlist", "mixer" or "options".
std::string_view subsystem_name(IdleSubsystem subsystem) noexcept;

// The known names in argument order (repeats kept, unknown names skipped); no
// arguments mean all four. May be empty: such an idle only ends on a client line,
// the client leaving, a lag or the server stopping. Pure.
std::vector<IdleSubsystem> idle_filter(const std::vector<std::string>& arguments);

}  // namespace larkspin::mpd::idle
