#pragma once
// The desktop's trash, after the freedesktop.org Trash specification: a file is
// renamed into "files/" of a trash directory on its own file system, beside an
// "info/<name>.trashinfo" record of where it came from and when, so that file
// managers can list and restore it. The home trash ($XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash) takes files of its own file system; a file elsewhere
// goes to the top directory of its mount: ".Trash/$uid" when an administrator
// prepared a sticky ".Trash" there, else ".Trash-$uid". A file is never copied
// across file systems and never deleted: when no trash can take it, it stays.
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::library::trash_can {

// Moves one file (or symbolic link) to the trash. Fails with a readable text
// naming the cause; the file is then where it was. Blocking.
tl::expected<void, std::string> move_to_trash(const std::filesystem::path& file);

// The percent-encoded form of a path that the "Path=" line holds: every byte
// outside the unreserved characters and "/" is written as %XX.
std::string trash_info_path(std::string_view path);

}  // namespace larkspin::library::trash_can
