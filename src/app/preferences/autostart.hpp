#pragma once
// Automatic start at log-in through an XDG autostart entry: the desktop file
// "$XDG_CONFIG_HOME/autostart/<application id>.desktop". The file is the only
// state; nothing about it is kept in the settings. Blocking file-system work.
#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "platform/single_instance/launch_line.hpp"

namespace larkspin::autostart {

// Where the entry lives and which program it starts.
struct Entry {
    std::filesystem::path file;
    std::filesystem::path executable;
};

// The current user's entry for this program: the config folder from
// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; the program
// from /proc/self/exe. Fails with a text when neither folder can be found.
tl::expected<Entry, std::string> user_entry();

// Writes the entry (a temporary file in the same folder, flushed, then renamed over
// the entry, so a reader never sees half a file). Creates the folder when missing.
tl::expected<void, std::string> enable(const Entry& entry);

// Removes the entry; none there is no failure.
tl::expected<void, std::string> disable(const Entry& entry);

// True when the entry file exists and is not marked "Hidden=true" (which the XDG
// rules treat as a removed entry).
tl::expected<bool, std::string> is_enabled(const Entry& entry);

// The one argument the entry starts the program with; nothing acts on it.
inline constexpr std::string_view kStartedByAutostartFlag = single_instance::launch_line::kMinimizedFlag;

// The entry's text for `executable`, started with kStartedByAutostartFlag; fails for a path holding a line break, which
// cannot be written into a desktop file.
tl::expected<std::string, std::string> desktop_file_text(const std::filesystem::path& executable);

}  // namespace larkspin::autostart
