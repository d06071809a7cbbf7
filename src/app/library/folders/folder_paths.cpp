/*
 * Derives ranges, lengths and parents from path text alone, with one rule for separators so that
 * the folder statements and the way up agree.
 */
#include "app/library/folders/folder_paths.hpp"

namespace larkspin::library::folders {

namespace {

// A path made only of separators, such as "/", becomes empty.
std::string_view folder_trim_trailing_separators(std::string_view text) {
    while (!text.empty() && text.back() == kFolderSeparator) text.remove_suffix(1);
    return text;
}

}  // namespace

// "/music" gives the prefix "/music/" and the end "/music0", as "0" follows "/" in ASCII.
// "/music/a" lies inside, "/music2/a" outside.
PrefixRange prefix_range(std::string_view path) {
    PrefixRange range;
    range.prefix = std::string(path);
    if (range.prefix.empty() || range.prefix.back() != kFolderSeparator) range.prefix += kFolderSeparator;
    range.end = range.prefix;
    range.end.back() = static_cast<char>(kFolderSeparator + 1);
    return range;
}

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte "é"
        // counts once.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::optional<std::string> parent_path(std::string_view path, const std::optional<std::string>& root) {
    const std::string_view trimmed = folder_trim_trailing_separators(path);
    std::optional<std::string_view> trimmed_root;
    if (root) trimmed_root = folder_trim_trailing_separators(*root);
    // The root was found by a case-sensitive prefix look-up, so equal length
    // means the same folder.
    if (trimmed_root && trimmed == *trimmed_root) return std::nullopt;
    const auto last = trimmed.rfind(kFolderSeparator);
    // "/music" has its only separator at 0 and so has no parent.
    if (last == std::string_view::npos || last == 0) return std::nullopt;
    // With the root "/music", "/music/rock" cuts at 6, the root's length, and may go up to it; a
    // shorter cut would leave the root.
    if (trimmed_root && last < trimmed_root->size()) return std::nullopt;
    return std::string(trimmed.substr(0, last));
}

}  // namespace larkspin::library::folders
