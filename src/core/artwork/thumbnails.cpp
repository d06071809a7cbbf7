#include "core/artwork/thumbnails.hpp"

#include <string_view>
#include <system_error>

#include "core/text/fold.hpp"

namespace larkspin::thumbnails {

namespace {
namespace fs = std::filesystem;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::optional<std::string> existing(const fs::path& path) {
    std::error_code ec;
    if (fs::exists(path, ec) && !ec) return path_text(path);
    return std::nullopt;
}
}  // namespace

std::string path_text(const fs::path& path) {
    const std::string& bytes = path.native();
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t at = pos;
        if (text::next_code_point(bytes, pos) == U'\uFFFD') {
            out += kReplacement;
        } else {
            out += std::string_view(bytes).substr(at, pos - at);
        }
    }
    return out;
}

bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::pair<std::optional<std::string>, std::optional<std::string>> existing_thumbnail_paths(const fs::path& folder,
                                                                                         const std::string& hash) {
    if (!is_plain_name(hash)) return {};
    return {existing(folder / (hash + "_1x.jpg")), existing(folder / (hash + "_2x.jpg"))};
}

}  // namespace larkspin::thumbnails
