#pragma once
// Profile names turned into parts of file names, for the archives the program
// names itself. Pure text work; any thread.
#include <string>
#include <string_view>

namespace larkspin::maintenance {

// For the safety copies before a reset: letters and digits of any script, the
// space, "-" and "_" stay, every other character becomes "_"; then surrounding
// white space is trimmed; an empty result is "profile".
std::string profile_file_stem(std::string_view name);

}  // namespace larkspin::maintenance

namespace larkspin::backup {

// For the automatic backups: ASCII letters and digits, "_", "." and "-" stay,
// every other character (each non-ASCII one too) becomes "_"; leading and
// trailing "_" go, at most 60 characters remain; an empty result is "profile".
std::string safe_profile_name(std::string_view name);

}  // namespace larkspin::backup
