#include "core/artwork/thumbnail_index.hpp"

#include <system_error>

#include "core/artwork/thumbnails.hpp"
#include "core/logging/log.hpp"
#include "core/text/fold.hpp"

namespace larkspin::thumbnails {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIndexLogTarget = "larkspin::artwork::thumbnails";

bool is_valid_utf8_name(const std::string& name) {
    std::size_t pos = 0;
    while (pos < name.size()) {
        const std::size_t at = pos;
        // A replacement character written out in the name itself is valid text.
        if (text::next_code_point(name, pos) == U'\uFFFD' && name.compare(at, 3, "\xEF\xBF\xBD") != 0) return false;
    }
    return true;
}

// The names of the folder's entries, or none when they cannot all be read.
std::optional<std::unordered_set<std::string>> list_names(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec == std::errc::no_such_file_or_directory) return std::unordered_set<std::string>{};
    if (ec) {
        log::warn(kIndexLogTarget, "thumbnail directory not listable; probing per file", {{"error", ec.message()}});
        return std::nullopt;
    }
    std::unordered_set<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().native();
        if (is_valid_utf8_name(name)) names.insert(std::move(name));
    }
    if (ec) {
        log::warn(kIndexLogTarget, "thumbnail directory listing failed; probing per file", {{"error", ec.message()}});
        return std::nullopt;
    }
    return names;
}

}  // namespace

ThumbnailIndex ThumbnailIndex::build(const fs::path& folder, std::size_t expected_lookups) {
    // "dir/" and "dir" are one folder; keep the form that thumbnail paths' parents take.
    ThumbnailIndex index(folder.has_filename() || !folder.has_parent_path() ? folder : folder.parent_path());
    if (expected_lookups >= kListingThreshold) index.names_ = list_names(index.folder_);
    return index;
}

bool ThumbnailIndex::contains(const fs::path& path) const {
    if (!names_) {
        std::error_code ec;
        return fs::exists(path, ec) && !ec;
    }
    if (path.parent_path() != folder_) return false;
    const std::string name = path.filename().native();
    return is_valid_utf8_name(name) && names_->contains(name);
}

std::optional<std::string> ThumbnailIndex::thumbnail_path(std::string_view hash, int size) const {
    if (!is_plain_name(hash)) return std::nullopt;
    std::string_view suffix;
    if (size == 64) suffix = kSmallSuffix;
    else if (size == 128) suffix = kLargeSuffix;
    else return std::nullopt;
    const fs::path path = thumbnail_file(folder_, hash, suffix);
    if (!contains(path)) return std::nullopt;
    return path_text(path);
}

std::pair<std::optional<std::string>, std::optional<std::string>> ThumbnailIndex::thumbnail_paths(
    std::string_view hash) const {
    return {thumbnail_path(hash, 64), thumbnail_path(hash, 128)};
}

}  // namespace larkspin::thumbnails
