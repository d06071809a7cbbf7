#pragma once
// The folder tree of the folder view is derived from stored track paths, never
// read from disk. Every stored path on this system, local or "lsnet://", is
// separated by "/", so one separator serves both kinds. Comparisons are
// byte-wise and case-sensitive, like the file systems the paths come from.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::library::folders {

inline constexpr char kFolderSeparator = '/';

// A path below a folder lies in [prefix, end): `prefix` is the folder path with
// one separator appended (unless it already ends in one; an empty path gives the
// separator alone) and `end` is the prefix with its last character raised by one.
struct PrefixRange {
    std::string prefix;
    std::string end;
    bool operator==(const PrefixRange&) const = default;
};

// Pure.
PrefixRange prefix_range(std::string_view path);

// The number of characters (Unicode scalar values) of UTF-8 text, the unit in
// which SQLite's substr counts.
std::size_t char_count(std::string_view text);

// The folder above `path`, none at the top or when it would lie above `root`
// (the library folder that holds the path, when one is known). Trailing
// separators of both are ignored. Pure.
std::optional<std::string> parent_path(std::string_view path, const std::optional<std::string>& root);

}  // namespace larkspin::library::folders
