#include "app/profiles/archive_preview_path.hpp"

#include <string>

#include "app/db/profile_meta.hpp"

namespace larkspin::profiles {

std::filesystem::path preview_temp_path(std::string_view extension) {
    std::string name = "larkspin-preview-";
    name += profile_meta::new_uuid_v4();
    name += '.';
    name += extension;
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) folder = "/tmp";  // the documented fallback when no temporary folder is named
    return folder / name;
}

}  // namespace larkspin::profiles
