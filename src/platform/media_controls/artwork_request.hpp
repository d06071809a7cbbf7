#pragma once
// What the artwork server answers for one request address: the bytes and type
// of a registered artwork file, or nothing (a 404).
#include <optional>
#include <string>
#include <string_view>

#include "platform/media_controls/artwork_registry.hpp"

namespace larkspin::media_controls {

struct ArtworkFile {
    std::string bytes;
    std::string content_type;
};

// "/artwork/<name>" with an optional query: the file registered under exactly
// that name. A name holding "/", "\" or "..", an unknown name and an unreadable
// file give nothing. Reads the file after the registry lock is released.
std::optional<ArtworkFile> resolve_request(const ArtworkRegistry& registry, std::string_view url);

// By the extension, compared without regard to ASCII case.
std::string artwork_content_type(const std::filesystem::path& file);

}  // namespace larkspin::media_controls
