#pragma once
// One parsed MPD command line: the commands this server answers, each with its
// typed arguments, plus the two refusals the dispatcher turns into ACK lines. The
// order of the alternatives is fixed, the two refusals last; the command table
// (commands/command_table.cpp) gives every other one its word, its argument
// reader and its handler.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/mpd/range_argument.hpp"

namespace larkspin::mpd::protocol {

enum class SingleMode : std::uint8_t { Off, On, Oneshot };

struct Ping { bool operator==(const Ping&) const = default; };
struct Close { bool operator==(const Close&) const = default; };
struct Password { std::string text; bool operator==(const Password&) const = default; };
struct Commands { bool operator==(const Commands&) const = default; };
struct NotCommands { bool operator==(const NotCommands&) const = default; };
struct TagTypes { bool operator==(const TagTypes&) const = default; };
struct UrlHandlers { bool operator==(const UrlHandlers&) const = default; };
struct Decoders { bool operator==(const Decoders&) const = default; };
struct Outputs { bool operator==(const Outputs&) const = default; };
struct Status { bool operator==(const Status&) const = default; };
struct CurrentSong { bool operator==(const CurrentSong&) const = default; };
struct Stats { bool operator==(const Stats&) const = default; };
struct PlaylistInfo { std::optional<MpdRange> range; bool operator==(const PlaylistInfo&) const = default; };
struct PlaylistId { std::optional<std::uint32_t> id; bool operator==(const PlaylistId&) const = default; };
struct Play { std::optional<std::uint32_t> position; bool operator==(const Play&) const = default; };
struct PlayId { std::optional<std::uint32_t> id; bool operator==(const PlayId&) const = default; };
struct Pause { std::optional<bool> pause; bool operator==(const Pause&) const = default; };
struct Stop { bool operator==(const Stop&) const = default; };
struct Next { bool operator==(const Next&) const = default; };
struct Previous { bool operator==(const Previous&) const = default; };
struct Seek { std::uint32_t position = 0; double seconds = 0; bool operator==(const Seek&) const = default; };
struct SeekId { std::uint32_t id = 0; double seconds = 0; bool operator==(const SeekId&) const = default; };
// `relative` when the argument was written with a sign; `seconds` keeps the sign.
struct SeekCur { bool relative = false; double seconds = 0; bool operator==(const SeekCur&) const = default; };
struct SetVol { std::uint8_t volume = 0; bool operator==(const SetVol&) const = default; };  // 0..100
struct GetVol { bool operator==(const GetVol&) const = default; };
struct Volume { std::int32_t change = 0; bool operator==(const Volume&) const = default; };
struct Clear { bool operator==(const Clear&) const = default; };
struct Delete { MpdRange range; bool operator==(const Delete&) const = default; };
struct DeleteId { std::uint32_t id = 0; bool operator==(const DeleteId&) const = default; };
struct Move { MpdRange range; std::uint32_t to = 0; bool operator==(const Move&) const = default; };
struct MoveId { std::uint32_t id = 0; std::uint32_t to = 0; bool operator==(const MoveId&) const = default; };
struct Shuffle { bool operator==(const Shuffle&) const = default; };
struct Random { bool on = false; bool operator==(const Random&) const = default; };
struct Repeat { bool on = false; bool operator==(const Repeat&) const = default; };
struct Single { SingleMode mode = SingleMode::Off; bool operator==(const Single&) const = default; };
struct Consume { bool on = false; bool operator==(const Consume&) const = default; };
// The subsystem names as written; the idle wait decides which it knows.
struct Idle { std::vector<std::string> subsystems; bool operator==(const Idle&) const = default; };
struct NoIdle { bool operator==(const NoIdle&) const = default; };
// A known command word whose arguments were missing or unusable.
struct BadArgument { std::string command; bool operator==(const BadArgument&) const = default; };
// Any other first token, as written.
struct UnrecognisedCommand { std::string command; bool operator==(const UnrecognisedCommand&) const = default; };

using MpdCommand = std::variant<Ping, Close, Password, Commands, NotCommands, TagTypes, UrlHandlers, Decoders,
                                Outputs, Status, CurrentSong, Stats, PlaylistInfo, PlaylistId, Play, PlayId, Pause,
                                Stop, Next, Previous, Seek, SeekId, SeekCur, SetVol, GetVol, Volume, Clear, Delete,
                                DeleteId, Move, MoveId, Shuffle, Random, Repeat, Single, Consume, Idle, NoIdle,
                                BadArgument, UnrecognisedCommand>;

}  // namespace larkspin::mpd::protocol
