#pragma once
// setvol, getvol and volume. The volume goes through the player's own setter (which
// stores and reports it); a failed change is not the client's concern. Changes
// announce the mixer.
#include "app/mpd/commands/command_scope.hpp"
#include "app/mpd/protocol/command.hpp"

namespace larkspin::mpd::commands {

Pairs set_volume(const CommandScope& scope, const protocol::SetVol& command);
// "volume" with the engine's volume as a percentage.
Pairs get_volume(const CommandScope& scope);
// Moves the volume by the change, within 0..100.
Pairs change_volume(const CommandScope& scope, const protocol::Volume& command);

}  // namespace larkspin::mpd::commands
