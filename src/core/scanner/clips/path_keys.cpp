/*
 * Cuts the extension or stem from a path and lower-cases it for comparison by name.
 */
#include "core/scanner/clips/path_keys.hpp"

#include "core/base/strings.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/scanner/extract/file_name_parts.hpp"

namespace larkspin::scanner::paths {

std::optional<std::string> lowercase_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // The extension still has its dot here, so the size test also refuses "song.", whose extension
    // is the dot alone.
    if (extension.size() < 2 || !base::is_valid_utf8(extension)) return std::nullopt;
    return base::to_lower_ascii(std::string_view(extension).substr(1));
}

std::optional<std::string> lowercase_stem(const std::filesystem::path& path) {
    std::string stem = path.stem().string();
    if (stem.empty() || !base::is_valid_utf8(stem)) return std::nullopt;
    return extract::lower_case(stem);
}

}  // namespace larkspin::scanner::paths
