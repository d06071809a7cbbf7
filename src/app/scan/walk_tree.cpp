#include "app/scan/walk_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "app/scan/parallel_each.hpp"

namespace larkspin::scan::walk {
namespace {

TreeError tree_error(std::filesystem::path path, std::size_t depth, int error) {
    return TreeError{std::move(path), depth, std::generic_category().message(error), error};
}

EntryKind tree_kind_of_mode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::Folder;
    if (S_ISLNK(mode)) return EntryKind::Link;
    if (S_ISREG(mode)) return EntryKind::File;
    return EntryKind::Special;
}

// The kind from the listing itself when the file system gives it, else from
// the entry's own metadata (links not followed). None when that cannot be read.
std::optional<EntryKind> tree_kind_of(int dir_fd, const dirent& entry, int& error) {
    switch (entry.d_type) {
        case DT_DIR: return EntryKind::Folder;
        case DT_LNK: return EntryKind::Link;
        case DT_REG: return EntryKind::File;
        case DT_UNKNOWN: break;
        default: return EntryKind::Special;
    }
    struct stat st {};
    if (::fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        return std::nullopt;
    }
    return tree_kind_of_mode(st.st_mode);
}

// Owns one open directory stream.
class TreeDir {
public:
    explicit TreeDir(DIR* dir) : dir_(dir) {}
    TreeDir(const TreeDir&) = delete;
    TreeDir& operator=(const TreeDir&) = delete;
    ~TreeDir() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

// The items of one folder, read completely before any of them is visited so the
// folder is closed before the walk goes deeper.
std::vector<TreeItem> tree_read_folder(const std::filesystem::path& folder, std::size_t depth) {
    std::vector<TreeItem> items;
    // Below the root a folder that was replaced by a link since it was listed is
    // refused rather than followed.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (depth > 0 ? O_NOFOLLOW : 0);
    const int fd = ::open(folder.c_str(), flags);
    if (fd < 0) {
        items.emplace_back(tree_error(folder, depth, errno));
        return items;
    }
    DIR* raw = ::fdopendir(fd);
    if (raw == nullptr) {
        const int error = errno;
        ::close(fd);
        items.emplace_back(tree_error(folder, depth, error));
        return items;
    }
    TreeDir dir(raw);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) items.emplace_back(tree_error(folder, depth, errno));
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        std::filesystem::path path = folder / name;
        int error = 0;
        if (auto kind = tree_kind_of(::dirfd(dir.get()), *entry, error))
            items.emplace_back(TreeEntry{std::move(path), depth + 1, *kind});
        else
            items.emplace_back(tree_error(std::move(path), depth + 1, error));
    }
    return items;
}

// A folder with this many sub-folders has their listings read on several
// workers before its items are visited; fewer are read one by one as they come.
constexpr std::size_t kTreeParallelFolders = 16;
constexpr std::size_t kTreeFoldersPerTurn = 4;
// Sub-folders whose listings are read ahead at a time: enough to keep every
// worker busy, while a library folder of a thousand artist folders is not
// held whole in memory, a path object for each of its files, before the first
// of them is visited.
constexpr std::size_t kTreeFoldersAhead = 128;

// One folder's items and, when they were read ahead with it, the listings of its
// sub-folders in their order (empty otherwise).
struct TreeListing {
    std::vector<TreeItem> items;
    std::vector<std::optional<TreeListing>> folders;
};

std::vector<const TreeEntry*> tree_folders_among(const std::vector<TreeItem>& items) {
    std::vector<const TreeEntry*> folders;
    for (const TreeItem& item : items) {
        const auto* entry = std::get_if<TreeEntry>(&item);
        if (entry != nullptr && entry->kind == EntryKind::Folder) folders.push_back(entry);
    }
    return folders;
}

// A folder's listing with those of its own sub-folders: a library folder of
// artist folders, each holding a few album folders, is listed on the workers
// down to the albums. One folder is open at a time.
TreeListing tree_read_two_levels(const TreeEntry& folder) {
    TreeListing listing{tree_read_folder(folder.path, folder.depth), {}};
    for (const TreeEntry* sub : tree_folders_among(listing.items))
        listing.folders.emplace_back(TreeListing{tree_read_folder(sub->path, sub->depth), {}});
    return listing;
}

// The listings of `folders` from `from` on, up to kTreeFoldersAhead of them,
// read on several workers.
std::vector<std::optional<TreeListing>> tree_read_ahead(const std::vector<const TreeEntry*>& folders, std::size_t from) {
    const std::size_t count = std::min(kTreeFoldersAhead, folders.size() - from);
    return parallel_results<std::optional<TreeListing>>(
        count, kTreeFoldersPerTurn, {}, [&](std::size_t i) { return tree_read_two_levels(*folders[from + i]); });
}

// The sub-folders of one folder being descended, with the listings read ahead
// for some of them: all of them when they came with the folder's own listing;
// otherwise, when there are many (a library folder of album folders spends most
// of its walk listing them), the next stretch of them, read once the walk
// reaches its first; none when there are few, each then read in turn.
class TreeFoldersAhead {
public:
    TreeFoldersAhead(const std::vector<TreeItem>& items, std::vector<std::optional<TreeListing>> read)
        : given_(!read.empty()), ahead_(std::move(read)) {
        if (!given_) folders_ = tree_folders_among(items);
    }

    // The listing of the next sub-folder, `entry`: read ahead, or read now
    // unless it is skipped (then none).
    std::optional<TreeListing> next(const TreeEntry& entry, bool skipped) {
        const std::size_t at = next_++;
        if (!given_ && folders_.size() >= kTreeParallelFolders && at == from_ + ahead_.size()) {
            ahead_ = tree_read_ahead(folders_, at);
            from_ = at;
        }
        std::optional<TreeListing> listing;
        if (at - from_ < ahead_.size()) listing = std::exchange(ahead_[at - from_], std::nullopt);
        if (skipped) return std::nullopt;
        if (!listing) listing = TreeListing{tree_read_folder(entry.path, entry.depth), {}};
        return listing;
    }

private:
    bool given_;
    std::vector<const TreeEntry*> folders_;  // the sub-folders, when none came read
    std::vector<std::optional<TreeListing>> ahead_;
    std::size_t from_ = 0;  // the place among the sub-folders of ahead_'s first
    std::size_t next_ = 0;
};

// False once the visitor asked to stop. `listing.folders` holds the sub-folders'
// listings when they were read ahead; otherwise they are read ahead here, a
// stretch at a time, or in turn.
bool tree_descend(TreeListing listing, const std::function<TreeStep(const TreeItem&)>& visit) {
    TreeFoldersAhead ahead(listing.items, std::move(listing.folders));
    for (const TreeItem& item : listing.items) {
        const TreeStep step = visit(item);
        if (step == TreeStep::Stop) return false;
        const auto* entry = std::get_if<TreeEntry>(&item);
        if (entry == nullptr || entry->kind != EntryKind::Folder) continue;
        auto inside = ahead.next(*entry, step == TreeStep::SkipFolder);
        if (!inside) continue;
        if (!tree_descend(std::move(*inside), visit)) return false;
    }
    return true;
}

}  // namespace

void walk_tree(const std::filesystem::path& root, const std::function<TreeStep(const TreeItem&)>& visit) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) {
        visit(tree_error(root, 0, errno));
        return;
    }
    const TreeEntry entry{root, 0, tree_kind_of_mode(st.st_mode)};
    const TreeStep step = visit(entry);
    if (entry.kind != EntryKind::Folder || step != TreeStep::Continue) return;
    tree_descend(TreeListing{tree_read_folder(root, 0), {}}, visit);
}

}  // namespace larkspin::scan::walk
