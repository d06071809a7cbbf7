#pragma once
// Choosing a folder's cover image from the names of its files (the network
// library's folders, whose files are only listed, not opened).
#include <optional>
#include <span>
#include <string>

namespace larkspin::artwork {

// The first name whose stem and extension (compared in lower case) match the
// preferred stems "cover", "folder", "front", "albumart", "album", "artwork", in
// that order, each with "jpg", "jpeg", "png", "webp", "bmp", "gif", "tiff" in that
// order; a later name with the same stem and extension replaces an earlier one.
// Names that are not valid UTF-8, or lack a stem or an extension, never match.
// Pure.
std::optional<std::string> pick_folder_cover(std::span<const std::string> names);

}  // namespace larkspin::artwork
