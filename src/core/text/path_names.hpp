#pragma once
// Lexical path clean-up for file entries: ".", ".." and doubled separators are
// resolved in the text alone, without touching the disk.
//
// Two forms are understood. A path that begins with "/", or that holds a "/" and
// no Windows prefix, is a Linux path: only "/" separates, a backslash is an
// ordinary file-name character, the root stays "/" and parts are joined with
// "/". Any other path with a drive letter ("C:"), a leading backslash (UNC
// "\\server\share", device "\\.\name", verbatim "\\?\...") or backslashes only is
// a Windows path, as library entries made on Windows hold them: its prefix is
// kept as written, the root is written "\" and parts are joined with "\".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::text {

// The path with "." parts dropped and each ".." removing the last kept part
// (nothing when there is none; a prefix or root is never removed). Never fails.
std::string lexical_normalize_path(std::string_view path);

struct PathNames {
    std::string path;                      // normalised
    std::optional<std::string> file_name;  // none when the path ends in a separator
    bool operator==(const PathNames&) const = default;
};

// The normalised path, and the text after the last separator of `path` as given
// (not of the normalised one).
PathNames path_and_file_name(std::string_view path);

// A file entry whose path is cleaned up in place.
struct PathEntry {
    std::string path;
    std::optional<std::string> file_name;
    bool operator==(const PathEntry&) const = default;
};

// path_and_file_name for every entry; each entry's path is replaced by the
// normalised one and its file name by the new result.
void fill_path_names(std::vector<PathEntry>& entries);

}  // namespace larkspin::text
