#include "core/artwork/folder_cover.hpp"

#include <array>
#include <map>
#include <string_view>
#include <utility>

#include "core/base/strings.hpp"
#include "core/base/utf8_valid.hpp"

namespace larkspin::artwork {
namespace {

constexpr std::array<std::string_view, 6> kCoverStems = {"cover", "folder", "front", "albumart", "album", "artwork"};
constexpr std::array<std::string_view, 7> kCoverExtensions = {"jpg", "jpeg", "png", "webp", "bmp", "gif", "tiff"};

// Stem and extension split at the last dot; none when there is no dot or the only
// dot starts the name (a hidden file such as ".jpg" has no extension).
std::optional<std::pair<std::string_view, std::string_view>> split_cover_name(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return std::pair{name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

std::optional<std::string> pick_folder_cover(std::span<const std::string> names) {
    std::map<std::pair<std::string, std::string>, const std::string*> by_pair;
    for (const auto& name : names) {
        const auto parts = split_cover_name(name);
        if (!parts || !base::is_valid_utf8(parts->first) || !base::is_valid_utf8(parts->second)) continue;
        by_pair[{base::to_lower_ascii(parts->first), base::to_lower_ascii(parts->second)}] = &name;
    }
    for (const auto stem : kCoverStems) {
        for (const auto extension : kCoverExtensions) {
            const auto found = by_pair.find({std::string(stem), std::string(extension)});
            if (found != by_pair.end()) return *found->second;
        }
    }
    return std::nullopt;
}

}  // namespace larkspin::artwork
