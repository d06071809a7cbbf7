#pragma once
// A file of its own, outside the application-data folder, for the profile
// database of an archive being previewed before import.
#include <filesystem>
#include <string_view>

namespace larkspin::profiles {

// <system temporary folder>/larkspin-preview-<random v4 UUID>.<extension>. Creates
// nothing; a fresh name on every call. An empty extension leaves a trailing dot.
std::filesystem::path preview_temp_path(std::string_view extension);

}  // namespace larkspin::profiles
