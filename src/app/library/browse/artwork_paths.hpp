#pragma once
// The artwork of one item of a detail answer as ready-made file paths: the image
// itself (not tested for existence) and each thumbnail only when its file is there.
#include <filesystem>
#include <optional>
#include <string>

namespace larkspin::library::browse {

struct ArtworkPaths {
    std::optional<std::string> full;      // folder/<hash>.<format>
    std::optional<std::string> small;     // folder/<hash>_1x.jpg, when it exists
    std::optional<std::string> large;     // folder/<hash>_2x.jpg, when it exists
};

// All three absent unless both hash and format are known. A hash or format that
// is not a plain file name (it would point outside the folder) gives no paths.
// Touches the disk (two metadata queries).
ArtworkPaths artwork_paths(const std::filesystem::path& folder, const std::optional<std::string>& hash,
                           const std::optional<std::string>& format);

}  // namespace larkspin::library::browse
