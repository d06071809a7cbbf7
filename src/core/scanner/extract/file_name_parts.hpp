#pragma once
// The stem and extension of a file name, lower-cased with the full Unicode
// mapping, as the cover and artist-picture lookups compare them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::scanner::extract {

struct LowerNameParts {
    std::string stem;
    std::string extension;  // without the dot
};

// Every character replaced by its full lower-case mapping.
std::string lower_case(std::string_view text);

// None when the name has no stem or no extension, or either is not valid UTF-8.
std::optional<LowerNameParts> lower_name_parts(const std::filesystem::path& file);

}  // namespace larkspin::scanner::extract
