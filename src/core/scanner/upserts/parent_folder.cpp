/*
 * Compares the folders of two paths by their normalised components, with the last component
 * dropped.
 */
#include "core/scanner/upserts/parent_folder.hpp"

#include "core/text/path_relate.hpp"

namespace larkspin::scanner::upserts {

std::optional<std::vector<std::string>> parent_folder(std::string_view file_path) {
    auto components = paths::normalize(file_path);
    if (components.size() < 2) return std::nullopt;
    components.pop_back();
    return components;
}

bool same_parent_dir(std::string_view a, std::string_view b) {
    const auto first = parent_folder(a);
    // Two bare file names therefore do not count as sharing a folder.
    if (!first) return false;
    const auto second = parent_folder(b);
    return second && *first == *second;
}

}  // namespace larkspin::scanner::upserts
