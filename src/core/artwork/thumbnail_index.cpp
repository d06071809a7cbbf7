#include "core/artwork/thumbnail_index.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// What identifies one state of a folder's entries: the folder itself and the
// time its entries last changed (an entry made, removed or renamed sets it).
struct ThumbnailIndex::FolderStamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};

    bool operator==(const FolderStamp& other) const {
        return device == other.device && inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }

    // A change within the file system's timestamp step after the folder was read
    // could leave the stamp as it was. Once the last change lies a few seconds
    // back (more than the coarsest step, two seconds), every later change gives
    // a new stamp. Real time, as the file system stamps it, not the program's
    // replaceable clock.
    bool settled() const {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return now.tv_sec - modified.tv_sec > kSettledSeconds;
    }

    static constexpr time_t kSettledSeconds = 3;

    // The folder's stamp now; none for what is not a folder.
    static std::optional<FolderStamp> of(const fs::path& folder);
};

std::optional<ThumbnailIndex::FolderStamp> ThumbnailIndex::FolderStamp::of(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return FolderStamp{st.st_dev, st.st_ino, st.st_mtim};
}

// The last few folders' lists, each with the stamp its folder had when read.
// A list is answered again only while its folder's stamp is unchanged.
// Bounded: the artwork folders of the profiles in use, a handful at most.
class ThumbnailIndex::KeptListings {
public:
    SharedNames find(const fs::path& folder, const FolderStamp& stamp) {
        const std::lock_guard lock(mutex_);
        for (const auto& entry : entries_)
            if (entry.stamp == stamp && entry.folder == folder) return entry.names;
        return nullptr;
    }

    void keep(const fs::path& folder, const FolderStamp& stamp, SharedNames names) {
        const std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const Entry& entry) { return entry.folder == folder; });
        if (entries_.size() >= kMaxFolders) entries_.erase(entries_.begin());
        entries_.push_back(Entry{folder, stamp, std::move(names)});
    }

private:
    static constexpr std::size_t kMaxFolders = 4;

    struct Entry {
        fs::path folder;
        FolderStamp stamp;
        SharedNames names;
    };

    std::mutex mutex_;  // guards entries_; any listing thread
    std::vector<Entry> entries_;
};

// Names that are not valid UTF-8 are left out: no thumbnail is named so.
ThumbnailIndex::SharedNames ThumbnailIndex::list_names(const fs::path& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        if (errno == ENOENT) return std::make_shared<const Names>();
        log::warn(kIndexLogTarget, "thumbnail directory not listable; probing per file",
                  {{"error", std::error_code(errno, std::generic_category()).message()}});
        return nullptr;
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
        return nullptr;
    }
    // Built in place: moving the text after the views point into it would leave
    // short names dangling.
    auto names = std::make_shared<Names>();
    names->text = std::move(text);
    const std::string_view all(names->text);
    names->views.reserve(spans.size());
    // Each name is at most one thumbnail file, so twice the names is room
    // enough; names are short (a file system caps them well below 2^16).
    std::size_t slots = 16;
    while (slots < 2 * spans.size()) slots *= 2;
    names->thumbnails.resize(slots);
    for (const auto& [at, size] : spans) {
        const std::string_view name = all.substr(at, size);
        names->views.insert(name);
        note_thumbnail(*names, name, kSmallSuffix, kSmallFlag);
        note_thumbnail(*names, name, kLargeSuffix, kLargeFlag);
    }
    return names;
}

void ThumbnailIndex::note_thumbnail(Names& names, std::string_view name, std::string_view suffix, std::uint8_t flag) {
    const std::size_t tail = suffix.size() + kThumbnailExtension.size();
    if (name.size() <= tail || !name.ends_with(kThumbnailExtension) ||
        name.substr(name.size() - tail, suffix.size()) != suffix)
        return;
    // A name made from a hash that is not a plain name is never asked for.
    const std::string_view hash = name.substr(0, name.size() - tail);
    const std::size_t at = thumbnail_slot(names, hash);
    if (at == kNoSlot) return;
    Names::ThumbnailSlot& slot = names.thumbnails[at];
    if (slot.size == 0) {
        slot.at = static_cast<std::size_t>(hash.data() - names.text.data());
        slot.hashed = static_cast<std::uint32_t>(std::hash<std::string_view>{}(hash));
        slot.size = static_cast<std::uint16_t>(hash.size());
    }
    slot.flags |= flag;
}

std::size_t ThumbnailIndex::thumbnail_slot(const Names& names, std::string_view hash) {
    if (names.thumbnails.empty() || hash.empty() || hash.size() > UINT16_MAX) return kNoSlot;
    const std::size_t full = std::hash<std::string_view>{}(hash);
    const auto hashed = static_cast<std::uint32_t>(full);
    const std::size_t mask = names.thumbnails.size() - 1;
    // At most half full, so a free slot ends every probe.
    for (std::size_t i = full & mask;; i = (i + 1) & mask) {
        const Names::ThumbnailSlot& slot = names.thumbnails[i];
        if (slot.size == 0) return i;
        if (slot.hashed == hashed && slot.size == hash.size() &&
            std::memcmp(names.text.data() + slot.at, hash.data(), hash.size()) == 0)
            return i;
    }
}

ThumbnailIndex::SharedNames ThumbnailIndex::kept_or_listed_names(const fs::path& folder) {
    static KeptListings kept;
    const std::optional<FolderStamp> before = FolderStamp::of(folder);
    if (before) {
        if (auto names = kept.find(folder, *before)) return names;
    }
    auto names = list_names(folder);
    // Kept only when the folder did not change while it was read and its last
    // change lies well in the past; see KeptListings.
    if (names && before && FolderStamp::of(folder) == before && before->settled()) kept.keep(folder, *before, names);
    return names;
}

ThumbnailIndex ThumbnailIndex::build(const fs::path& folder, std::size_t expected_lookups) {
    // "dir/" and "dir" are one folder; keep the form that thumbnail paths' parents take.
    ThumbnailIndex index(folder.has_filename() || !folder.has_parent_path() ? folder : folder.parent_path());
    if (expected_lookups >= kListingThreshold) index.names_ = kept_or_listed_names(index.folder_);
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
    if (!names_) return {has_thumbnail(hash, kSmallSuffix), has_thumbnail(hash, kLargeSuffix)};
    const std::size_t at = thumbnail_slot(*names_, hash);
    if (at == kNoSlot || names_->thumbnails[at].size == 0) return {false, false};
    const std::uint8_t flags = names_->thumbnails[at].flags;
    return {(flags & kSmallFlag) != 0, (flags & kLargeFlag) != 0};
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
