/*
 * Walks a folder tree depth first with a stack of open directory handles instead of recursion,
 * handing entries to the visitor as they are read. The top frame is the folder being listed, and
 * its entries are examined and opened relative to its handle, so renaming a parent meanwhile does
 * not divert the walk. Failures reach the visitor as Error entries. A Stop answer returns at once,
 * and the frames' destructors close whatever is still open.
 */
#include "app/drop_import/tree_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace larkspin::drop_import {
namespace {

// One open folder of the walk; closes its handle when dropped.
struct TreeWalkFrame {
    DIR* dir = nullptr;
    std::filesystem::path relative;

    TreeWalkFrame(DIR* d, std::filesystem::path rel) : dir(d), relative(std::move(rel)) {}
    // The source gives up its handle: a growing vector moves its frames and destroys the old ones,
    // which would otherwise close the same handle twice.
    TreeWalkFrame(TreeWalkFrame&& other) noexcept : dir(other.dir), relative(std::move(other.relative)) {
        other.dir = nullptr;
    }
    TreeWalkFrame& operator=(TreeWalkFrame&&) = delete;
    TreeWalkFrame(const TreeWalkFrame&) = delete;
    TreeWalkFrame& operator=(const TreeWalkFrame&) = delete;
    ~TreeWalkFrame() {
        if (dir != nullptr) ::closedir(dir);
    }
};

std::string tree_walk_error(const std::filesystem::path& path, int err) {
    return path.string() + ": " + std::error_code(err, std::generic_category()).message();
}

WalkEntryKind tree_walk_kind(mode_t mode) {
    if (S_ISDIR(mode)) return WalkEntryKind::Directory;
    if (S_ISLNK(mode)) return WalkEntryKind::SymbolicLink;
    if (S_ISREG(mode)) return WalkEntryKind::RegularFile;
    return WalkEntryKind::Other;
}

// Opens `fd` as a folder listing; closes `fd` when that fails.
DIR* tree_walk_open_listing(int fd) {
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        // close may overwrite errno, and the caller builds its message from the value fdopendir
        // left.
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return dir;
}

}  // namespace

void walk_tree(const std::filesystem::path& folder, const std::function<WalkStep(const WalkEntry&)>& visit) {
    DIR* root = tree_walk_open_listing(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root == nullptr) {
        visit(WalkEntry{WalkEntryKind::Error, folder, {}, tree_walk_error(folder, errno)});
        return;
    }
    std::vector<TreeWalkFrame> stack;
    // The frame owns the handle before the visitor runs, so a Stop on the folder itself still
    // closes it.
    stack.emplace_back(root, std::filesystem::path());
    if (visit(WalkEntry{WalkEntryKind::Directory, folder, {}, {}}) == WalkStep::Stop) return;

    while (!stack.empty()) {
        auto& frame = stack.back();
        // readdir answers null both at the end and on failure, and leaves errno alone at the end,
        // so only a zero set beforehand tells the two apart.
        errno = 0;
        const dirent* item = ::readdir(frame.dir);
        if (item == nullptr) {
            // Both values are taken before the pop, which closes the handle and ends `frame`.
            const int err = errno;
            const auto where = folder / frame.relative;
            stack.pop_back();
            if (err != 0 && visit(WalkEntry{WalkEntryKind::Error, where, {}, tree_walk_error(where, err)}) ==
                                WalkStep::Stop)
                return;
            continue;
        }
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;

        WalkEntry entry;
        entry.relative = frame.relative / name;
        entry.path = folder / entry.relative;
        const int parent_fd = ::dirfd(frame.dir);
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW examines the link itself; without it a link to a folder would be
        // classed as a Directory.
        if (::fstatat(parent_fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            entry.kind = WalkEntryKind::Error;
            entry.error = tree_walk_error(entry.path, errno);
            if (visit(entry) == WalkStep::Stop) return;
            continue;
        }
        entry.kind = tree_walk_kind(st.st_mode);
        if (visit(entry) == WalkStep::Stop) return;
        if (entry.kind != WalkEntryKind::Directory) continue;

        // O_NOFOLLOW: a folder swapped for a link since the look above is not entered.
        DIR* child = tree_walk_open_listing(
            ::openat(parent_fd, item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child == nullptr) {
            const int err = errno;
            if (visit(WalkEntry{WalkEntryKind::Error, entry.path, entry.relative, tree_walk_error(entry.path, err)}) ==
                WalkStep::Stop)
                return;
            continue;
        }
        // The push may move the frames, so `frame` must not be used after it. The next round takes
        // the new top, listing the child before the rest of its parent.
        stack.emplace_back(child, std::move(entry.relative));
    }
}

}  // namespace larkspin::drop_import
