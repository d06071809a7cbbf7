#pragma once
// Copying one file so that no half-written copy ever stands under its final
// name: the bytes go to "<name>.larkspin-part" beside it, which is renamed into
// place once complete and deleted after any failure. A folder scan that meets
// the part file skips it, as its extension names no audio format. Blocking.
#include <filesystem>
#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::drop_import {

inline constexpr std::string_view kPartSuffix = ".larkspin-part";

// The part file that a copy to `destination` writes first.
std::filesystem::path part_path_for(const std::filesystem::path& destination);

// Whether `name` is such a part file's name (a name, then the suffix); the
// companion server's import names its downloads' partial files the same way.
bool is_part_name(std::string_view name);

// Creates the destination's folder with its missing parents, then copies. The
// rename never replaces a file that appeared at the destination meanwhile: that
// is a failure ("file exists"), and the part file is removed.
tl::expected<void, IoError> copy_via_temp(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace larkspin::drop_import
