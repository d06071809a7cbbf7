#pragma once
// Whether two paths name one file on disk: the same device and inode, so that
// hard links, symbolic links and other routes to a file are seen through.
#include <filesystem>
#include <optional>

namespace larkspin::io {

// The answer of the file system; none when either path cannot be looked at.
std::optional<bool> same_file_identity(const std::filesystem::path& a, const std::filesystem::path& b);

// same_file_identity when both paths can be looked at; otherwise whether the two
// path texts are equal. Linux paths are case-sensitive, so the texts are compared
// exactly. Never fails.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace larkspin::io
