#pragma once
// The library folder a path belongs to: the folder that relates best to it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace larkspin::scanner::library_paths {

struct RootMatch {
    // 0 the path is the folder, 1 the path lies inside it, 2 the folder lies
    // inside the path.
    std::uint8_t relation = 0;
    std::string root;
    bool operator==(const RootMatch&) const = default;
};

// The first folder with the lowest relation value (a later folder replaces it
// only with a strictly lower one); none when no folder relates.
std::optional<RootMatch> best_root_for(std::string_view path,
                                       std::span<const std::pair<std::int64_t, std::string>> folders);

// The same for the drop import's form: the folders, then one more folder.
std::optional<RootMatch> best_root_for(std::string_view path, std::span<const std::string> folders,
                                       std::string_view extra_folder);

}  // namespace larkspin::scanner::library_paths
