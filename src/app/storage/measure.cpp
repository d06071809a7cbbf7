#include "app/storage/measure.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "app/storage/root.hpp"
#include "core/base/unique_fd.hpp"

namespace larkspin::storage {

namespace {

namespace fs = std::filesystem;

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) noexcept {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    return b > kMax - a ? kMax : a + b;
}

// A vanished folder or entry is no gap in the measurement; anything else is.
void note_errno(FolderSize& size, int err) noexcept {
    if (err != 0 && err != ENOENT) size.complete = false;
}

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The root may be reached through a link (the caller named it); folders below
// it are entered only as what the listing says they are.
DirHandle open_folder(const fs::path& folder, bool is_root, int& err) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (is_root ? 0 : O_NOFOLLOW);
    base::UniqueFd fd(::open(folder.c_str(), flags));
    if (!fd) {
        err = errno;
        return nullptr;
    }
    DirHandle dir(::fdopendir(fd.get()));
    if (!dir) {
        err = errno;
        return nullptr;
    }
    fd.release();  // the listing owns it now
    err = 0;
    return dir;
}

// The entry's own metadata, links not followed and nothing opened.
bool stat_entry(DIR* dir, const char* name, struct statx& info, int& err) noexcept {
    constexpr int kFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;
    if (::statx(::dirfd(dir), name, kFlags, STATX_TYPE | STATX_SIZE, &info) == 0) return true;
    err = errno;
    return false;
}

bool is_dot_entry(const char* name) noexcept {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

FolderSize folder_size(const fs::path& root, bool recursive, const std::function<bool(const fs::path&)>& accept) {
    FolderSize size;
    // The stack lives on the heap so a deep tree cannot exhaust the thread's stack.
    std::vector<fs::path> stack{root};
    bool at_root = true;
    while (!stack.empty()) {
        const fs::path current = std::move(stack.back());
        stack.pop_back();
        int err = 0;
        const DirHandle dir = open_folder(current, std::exchange(at_root, false), err);
        if (!dir) {
            note_errno(size, err);
            continue;
        }
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (entry == nullptr) {
                note_errno(size, errno);
                break;
            }
            if (is_dot_entry(entry->d_name)) continue;
            struct statx info {};
            if (!stat_entry(dir.get(), entry->d_name, info, err)) {
                note_errno(size, err);
                continue;
            }
            if (S_ISLNK(info.stx_mode)) continue;
            if (S_ISDIR(info.stx_mode)) {
                if (recursive) stack.push_back(current / entry->d_name);
                continue;
            }
            if (accept && !accept(current / entry->d_name)) continue;
            size.bytes = saturating_sum(size.bytes, static_cast<std::uint64_t>(info.stx_size));
            ++size.files;
        }
    }
    return size;
}

std::uint64_t count_files(const fs::path& folder) { return folder_size(folder).files; }

void add_folder_size(FolderSize& total, const FolderSize& more) noexcept {
    total.bytes = saturating_sum(total.bytes, more.bytes);
    total.files += more.files;
    total.complete = total.complete && more.complete;
}

bool has_cache_marker(const fs::path& folder) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(folder / root::kMarkerName, ec));
}

}  // namespace larkspin::storage
