#pragma once
// Automatic start at log-in through an XDG autostart entry: the desktop file
// "$XDG_CONFIG_HOME/autostart/<application id>.desktop", which starts the
// `larkspin` command beside the program and names the program's icon, written
// into the user's icon theme beside it, and its windows' class. The files are
// the only state; nothing about them is kept in the settings. Blocking
// file-system work.
#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "platform/single_instance/launch_line.hpp"

namespace larkspin::autostart {

// Where the entry and its icon live and which command it starts.
struct Entry {
    std::filesystem::path file;
    std::filesystem::path executable;
    std::filesystem::path icon;  // "<icon theme>/hicolor/64x64/apps/<application id>.png"
};

// The current user's entry for this program: the config folder from
// $XDG_CONFIG_HOME, the icon theme below $XDG_DATA_HOME (each when it is an
// absolute path, else below $HOME); the command beside the program, which
// /proc/self/exe names. Fails with a text when a folder cannot be found.
tl::expected<Entry, std::string> user_entry();

// Writes the program's icon, then the entry (each a temporary file in the same
// folder, flushed, then renamed over the old one, so a reader never sees half a
// file), creating the folders when missing. Fails, writing nothing, when the
// command is not an executable file: the entry would start nothing.
tl::expected<void, std::string> enable(const Entry& entry);

// Removes the entry and its icon; none there is no failure.
tl::expected<void, std::string> disable(const Entry& entry);

// True when the entry file exists and is not marked "Hidden=true" (which the XDG
// rules treat as a removed entry).
tl::expected<bool, std::string> is_enabled(const Entry& entry);

// The one argument the entry starts the program with: the command accepts it, and
// the program does not act on it.
inline constexpr std::string_view kStartedByAutostartFlag = single_instance::launch_line::kMinimizedFlag;

// The entry's text for `executable`, started with kStartedByAutostartFlag, with
// the application id as its icon's name and its windows' class; fails for a path
// holding a line break, which cannot be written into a desktop file.
tl::expected<std::string, std::string> desktop_file_text(const std::filesystem::path& executable);

}  // namespace larkspin::autostart
