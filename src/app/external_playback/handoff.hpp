#pragma once
// A playback handed over by another program: a small JSON file naming the files
// of its play list, the one that was current, the position in it and whether it
// was playing. This program only reads such files (started with "--handoff" and
// the file's path); it never writes one.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::external_playback {

// Files above this size are refused unread.
inline constexpr std::uint64_t kHandoffMaxBytes = 8388608;
// The newest format this program reads.
inline constexpr std::uint32_t kHandoffNewestFormat = 1;
// Only this many handed paths are used.
inline constexpr std::size_t kHandoffMaxPaths = 5000;

// Why a hand-over file cannot be used; `text()` is what the log shows.
struct HandoffError {
    enum class Kind : std::uint8_t { Io, TooLarge, Invalid, TooNew };
    Kind kind = Kind::Io;
    std::string detail;         // the input/output or decoder error (Io, Invalid)
    std::uint32_t version = 0;  // the format found (TooNew)

    std::string text() const;
};

struct Handoff {
    std::uint32_t version = 0;
    std::vector<std::string> paths;  // play order
    std::uint64_t index = 0;         // the current file's place in `paths`
    std::uint64_t position_ms = 0;   // where in that file playback was
    bool playing = false;            // false: it was paused

    // Reads the hand-over file at `path`: only a regular file (not a folder, a
    // link or a device) of at most kHandoffMaxBytes, holding one record (or the
    // array of its five values) of format 0 or 1; only the first kHandoffMaxPaths
    // paths are kept. A temporary hand-over file is deleted afterwards, also when
    // it could not be read. Blocking file work.
    static tl::expected<Handoff, HandoffError> read(const std::filesystem::path& path);
};

// Every member is required, a member given twice makes the file invalid, and the
// integers take only non-negative whole numbers within their width.
constexpr auto describe(wire::Tag<Handoff>) {
    return wire::record<Handoff>("Handoff", wire::field("version", &Handoff::version),
                                 wire::field("paths", &Handoff::paths), wire::field("index", &Handoff::index),
                                 wire::field("position_ms", &Handoff::position_ms),
                                 wire::field("playing", &Handoff::playing));
}

// Whether `path` is a temporary hand-over file, the only kind deleted after use:
// directly in the system's temporary folder ($TMPDIR, else /tmp), its name
// starting with "larkspin-handoff-" and its extension exactly "json". Decided on
// the text of the path alone.
bool is_handoff_temp_file(const std::filesystem::path& path);

}  // namespace larkspin::external_playback
