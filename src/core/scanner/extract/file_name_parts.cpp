/*
 * Splits a file name at its last dot and lower-cases both halves: "Front.Cover.JPG" gives
 * "front.cover" and "jpg".
 */
#include "core/scanner/extract/file_name_parts.hpp"

#include "core/base/utf8_valid.hpp"
#include "core/unicode/case_map.hpp"

namespace larkspin::scanner::extract {

std::string lower_case(std::string_view text) { return unicode::to_lower(text); }

std::optional<LowerNameParts> lower_name_parts(const std::filesystem::path& file) {
    const std::filesystem::path name = file.filename();
    // A name such as ".cover" counts as all stem, so it has no extension and gives none.
    if (!name.has_stem() || !name.has_extension()) return std::nullopt;
    const std::string stem = name.stem().native();
    std::string extension = name.extension().native();
    extension.erase(0, 1);  // the dot
    // "cover." passes the check above with the extension "." and is caught here, once the dot is
    // gone.
    if (stem.empty() || extension.empty() || !base::is_valid_utf8(stem) || !base::is_valid_utf8(extension))
        return std::nullopt;
    return LowerNameParts{lower_case(stem), lower_case(extension)};
}

}  // namespace larkspin::scanner::extract
