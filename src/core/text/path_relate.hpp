#pragma once
// Whether two paths name the same place or one lies inside the other, decided
// on the text alone. Library folders, scanned files and stored paths spell the
// same folder in different ways ("." and ".." parts, trailing separators, and on
// Windows-form paths the letter case), so every such comparison goes through here.
//
// Windows-form paths (drive letter, UNC or device prefix, backslashes; see
// path_names.hpp) compare without regard to case, as their file systems do.
// Linux-form paths compare byte for byte: "/Music" and "/music" are two folders.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::paths {

// How two paths relate; lower values mean a closer relation, so a caller that
// picks the best of several folders takes the lowest value (the first on a tie).
inline constexpr std::uint8_t kSamePath = 0;
inline constexpr std::uint8_t kFirstInsideSecond = 1;
inline constexpr std::uint8_t kSecondInsideFirst = 2;
inline constexpr std::uint8_t kUnrelatedPaths = 255;

// The components of `path` in order: the drive or share prefix and the root
// separator as components of their own, "." dropped, ".." removing the previous
// component. Windows-form components are lower-cased with full Unicode
// lower-casing (invalid UTF-8 read as U+FFFD); Linux-form ones are kept as they
// are. Never fails.
std::vector<std::string> normalize(std::string_view path);

// The relation of `a` to `b`: kSamePath, kFirstInsideSecond, kSecondInsideFirst,
// or kUnrelatedPaths (also when either path has no components). Components are
// compared whole, never as text prefixes, and nothing is resolved on disk.
// Callers holding std::filesystem::path pass its native() text.
std::uint8_t relate(std::string_view a, std::string_view b);

}  // namespace larkspin::paths
