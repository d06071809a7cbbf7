#include "core/artwork/thumbnail_index.hpp"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "core/artwork/thumbnails.hpp"
#include "core/logging/log.hpp"
#include "core/text/fold.hpp"

namespace larkspin::thumbnails {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIndexLogTarget = "larkspin::artwork::thumbnails";

bool is_ascii(std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_valid_utf8_name(std::string_view name) {
    // Thumbnail names are plain ASCII; only others need the decoder.
    if (is_ascii(name)) return true;
    std::size_t pos = 0;
    while (pos < name.size()) {
        const std::size_t at = pos;
        // A replacement character written out in the name itself is valid text.
        if (text::next_code_point(name, pos) == U'\uFFFD' && name.compare(at, 3, "\xEF\xBF\xBD") != 0) return false;
    }
    return true;
}

}  // namespace

// Names that are not valid UTF-8 are left out: no thumbnail is named so.
std::optional<ThumbnailIndex::Names> ThumbnailIndex::list_names(const fs::path& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        if (errno == ENOENT) return Names{};
        log::warn(kIndexLogTarget, "thumbnail directory not listable; probing per file",
                  {{"error", std::error_code(errno, std::generic_category()).message()}});
        return std::nullopt;
    }
    // Two passes over the entries would race with writers; collect the names
    // first, then point the views into the finished text.
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) break;
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || !is_valid_utf8_name(name)) continue;
        spans.emplace_back(text.size(), name.size());
        text += name;
    }
    if (errno != 0) {
        log::warn(kIndexLogTarget, "thumbnail directory listing failed; probing per file",
                  {{"error", std::error_code(errno, std::generic_category()).message()}});
        return std::nullopt;
    }
    Names names;
    names.text = std::make_shared<const std::string>(std::move(text));
    const std::string_view all(*names.text);
    names.views.reserve(spans.size());
    for (const auto& [at, size] : spans) names.views.insert(all.substr(at, size));
    return names;
}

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
    return is_valid_utf8_name(name) && names_->views.contains(name);
}

bool ThumbnailIndex::has_thumbnail(std::string_view hash, std::string_view suffix) const {
    if (!names_) {
        std::error_code ec;
        return fs::exists(thumbnail_file(folder_, hash, suffix), ec) && !ec;
    }
    // The file lies directly in the folder (the hash is a plain name), and the
    // list holds only valid names, so finding the name answers as contains() does.
    char buffer[256];
    const std::size_t size = hash.size() + suffix.size() + kThumbnailExtension.size();
    if (size > sizeof buffer) return names_->views.contains(thumbnail_file(folder_, hash, suffix).filename().native());
    std::memcpy(buffer, hash.data(), hash.size());
    std::memcpy(buffer + hash.size(), suffix.data(), suffix.size());
    std::memcpy(buffer + hash.size() + suffix.size(), kThumbnailExtension.data(), kThumbnailExtension.size());
    return names_->views.contains(std::string_view(buffer, size));
}

std::pair<bool, bool> ThumbnailIndex::thumbnail_flags(std::string_view hash) const {
    if (!is_plain_name(hash)) return {false, false};
    return {has_thumbnail(hash, kSmallSuffix), has_thumbnail(hash, kLargeSuffix)};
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
