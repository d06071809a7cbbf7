/*
 * Turns a request address into file bytes and a content type: the name is cut from the address,
 * looked up in the registry, and the path found there is read. The request's text serves only as a
 * lookup key and never becomes part of a path.
 */
#include "platform/media_controls/artwork_request.hpp"

#include <fstream>
#include <iterator>

#include "core/base/strings.hpp"

namespace larkspin::media_controls {
namespace {

constexpr std::string_view kArtworkPrefix = "/artwork/";

std::optional<std::string> artwork_read_file(const std::filesystem::path& file) {
    std::error_code ec;
    // With an error_code a missing file gives false instead of throwing; a directory stops here
    // too.
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

std::string artwork_content_type(const std::filesystem::path& file) {
    const std::string ext = base::to_lower_ascii(file.extension().string());
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".png") return "image/png";
    if (ext == ".webp") return "image/webp";
    if (ext == ".bmp") return "image/bmp";
    if (ext == ".gif") return "image/gif";
    return "application/octet-stream";
}

std::optional<ArtworkFile> resolve_request(const ArtworkRegistry& registry, std::string_view url) {
    // "/artwork/a.png?v=2" becomes "/artwork/a.png"; without a "?", find gives npos and substr
    // keeps the whole address.
    const std::string_view path = url.substr(0, url.find('?'));
    if (!path.starts_with(kArtworkPrefix)) return std::nullopt;
    const std::string_view name = path.substr(kArtworkPrefix.size());
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        name.find("..") != std::string_view::npos)
        return std::nullopt;
    const auto file = registry.find(name);
    if (!file) return std::nullopt;
    auto bytes = artwork_read_file(*file);
    if (!bytes) return std::nullopt;
    return ArtworkFile{std::move(*bytes), artwork_content_type(*file)};
}

}  // namespace larkspin::media_controls
