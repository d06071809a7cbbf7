/*
 * Names a cover's two thumbnail files and reports which of them exist on disk. A hash has to pass
 * the plain-name check before the lookup makes a path of it, and a path that is found leaves as
 * text through path_text. No state is kept between calls.
 */
#include "core/artwork/thumbnails.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "core/text/fold.hpp"

namespace larkspin::thumbnails {

namespace {
namespace fs = std::filesystem;

constexpr std::string_view kPathTextReplacement = "\xEF\xBF\xBD";

std::optional<std::string> existing_thumbnail(const fs::path& path) {
    std::error_code ec;
    if (fs::exists(path, ec) && !ec) return path_text(path);
    return std::nullopt;
}
}  // namespace

std::string path_text(const fs::path& path) {
    const std::string& bytes = path.native();
    // Most paths are ASCII, which stays as it is; the scan asks for every file.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return bytes;
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t at = pos;
        // A real U+FFFD in the name takes this branch too and comes out as the same three bytes.
        if (text::next_code_point(bytes, pos) == U'\uFFFD') {
            out += kPathTextReplacement;
        } else {
            // Copies the character's own bytes: next_code_point has moved pos past it, so a
            // two-byte character at 3 leaves pos at 5 and bytes 3 and 4 are copied.
            out += std::string_view(bytes).substr(at, pos - at);
        }
    }
    return out;
}

fs::path thumbnail_file(const fs::path& folder, std::string_view hash, std::string_view suffix) {
    std::string name(hash);
    name += suffix;
    name += kThumbnailExtension;
    return folder / name;
}

bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::pair<std::optional<std::string>, std::optional<std::string>> existing_thumbnail_paths(const fs::path& folder,
                                                                                         const std::string& hash) {
    if (!is_plain_name(hash)) return {};
    return {existing_thumbnail(thumbnail_file(folder, hash, kSmallSuffix)), existing_thumbnail(thumbnail_file(folder, hash, kLargeSuffix))};
}

}  // namespace larkspin::thumbnails
