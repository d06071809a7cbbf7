/*
 * Moves a file into a trash directory by writing an info record and then renaming the file, so its
 * contents are neither read nor copied. move_to_trash picks the directory: the home trash when it
 * is on the file's device, else one at the top of the file's mount. move_into then settles the
 * name, and the exclusive creation of the record is what keeps two processes from taking the same
 * one. No state is kept in memory between calls.
 */
#include "app/library/duplicates/trash_can.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include <fmt/format.h>

namespace larkspin::library::trash_can {

namespace {

namespace fs = std::filesystem;

// Names tried for one file before giving up: "name", "name.2", "name.3", ...
constexpr int kTrashNameAttempts = 1000;

std::string trash_errno_text(int err) { return std::strerror(err); }

// Both variables count only when they start with "/", since a relative value would make the trash
// depend on the working directory. XDG_DATA_HOME=/data gives /data/Trash, and HOME=/home/u gives
// /home/u/.local/share/Trash. With neither there is no home trash.
std::optional<fs::path> home_trash_dir() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return fs::path(data) / "Trash";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return fs::path(home) / ".local" / "share" / "Trash";
    return std::nullopt;
}

// Creates `dir` with its "files" and "info" sub-folders, owner-only as the
// freedesktop.org Trash specification asks for new trash directories.
bool make_trash_dirs(const fs::path& dir) {
    std::error_code ec;
    // Only the parents get default permissions; the trash directory itself goes through mkdir, so
    // that it is private from its first moment.
    fs::create_directories(dir.parent_path(), ec);
    if (ec) return false;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    for (const char* sub : {"files", "info"}) {
        const auto path = dir / sub;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // mkdir also reports EEXIST when the name belongs to a plain file, so both sub-folders are
    // confirmed to be directories here.
    struct stat st {};
    return ::stat((dir / "files").c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::stat((dir / "info").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<dev_t> device_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_dev;
}

// The top directory of the mount holding `dir`: the highest ancestor on the same
// device.
fs::path mount_top(const fs::path& dir, dev_t device) {
    fs::path top = dir;
    // With a mount at /mnt/usb, /mnt/usb/music climbs to /mnt/usb and stops there, as /mnt is on
    // another device. The root is its own parent, which ends the loop; a parent that cannot be
    // examined ends it too.
    while (top.has_parent_path() && top.parent_path() != top) {
        const auto parent_device = device_of(top.parent_path());
        if (!parent_device || *parent_device != device) break;
        top = top.parent_path();
    }
    return top;
}

// The trash of a mount's top directory that may take files, created when needed.
std::optional<fs::path> mount_trash_dir(const fs::path& top) {
    const auto uid = std::to_string(::getuid());
    struct stat st {};
    const auto shared = top / ".Trash";
    // An administrator's shared trash counts only as a real sticky directory.
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
        // A shared trash that cannot be set up for this user falls through to the user's own
        // directory below.
        if (make_trash_dirs(shared / uid)) return shared / uid;
    }
    const auto own = top / (".Trash-" + uid);
    // lstat does not follow links, so a symbolic link under this name is refused, as is a
    // directory of another user. A name that does not exist yet passes and is created next.
    if (::lstat(own.c_str(), &st) == 0 && (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())) return std::nullopt;
    if (make_trash_dirs(own)) return own;
    return std::nullopt;
}

std::string deletion_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool write_all(int fd, std::string_view bytes) {
    // write may take fewer bytes than offered, so the written part is cut off the front and the
    // rest is offered again. An interrupting signal is a reason to retry, not a failure.
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The number goes before the first dot, so the whole extension stays behind it: attempt 2 of
// "a.tar.gz" is "a.2.tar.gz". The search starts at index 1 because a leading dot is part of the
// name: ".hidden" becomes ".hidden.2".
std::string trash_name(const std::string& base, int attempt) {
    if (attempt == 1) return base;
    const auto dot = base.find('.', 1);
    if (dot == std::string::npos) return fmt::format("{}.{}", base, attempt);
    return fmt::format("{}.{}{}", base.substr(0, dot), attempt, base.substr(dot));
}

// Claims a name by creating its info record exclusively, then renames the file
// into "files/"; the record is taken back when the rename fails.
tl::expected<void, std::string> move_into(const fs::path& trash, const fs::path& file, const std::string& info_path) {
    const std::string base = file.filename().native();
    const std::string record =
        fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", trash_info_path(info_path), deletion_date());
    for (int attempt = 1; attempt <= kTrashNameAttempts; ++attempt) {
        const std::string name = trash_name(base, attempt);
        const auto info = trash / "info" / (name + ".trashinfo");
        // O_EXCL makes the call fail with EEXIST when the record is already there, so the loser of
        // a race goes on to the next number.
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return tl::unexpected(
                fmt::format("could not write the trash record {}: {}", info.native(), trash_errno_text(errno)));
        }
        const bool written = write_all(fd, record);
        // close may change errno, so the error of the write is saved first. The error of close is
        // reported only when every byte was written.
        const int write_errno = errno;
        if (::close(fd) != 0 || !written) {
            ::unlink(info.c_str());
            return tl::unexpected(fmt::format("could not write the trash record {}: {}", info.native(),
                                              trash_errno_text(written ? errno : write_errno)));
        }
        // rename replaces an existing file without a word, so the target is looked up first and an
        // occupied name is left alone.
        const auto target = trash / "files" / name;
        // Another process may have put a file under this name without a record.
        if (struct stat st{}; ::lstat(target.c_str(), &st) == 0) {
            ::unlink(info.c_str());
            continue;
        }
        if (::rename(file.c_str(), target.c_str()) != 0) {
            // unlink may overwrite errno, so the cause of the failed rename is kept before the
            // record is removed.
            const int err = errno;
            ::unlink(info.c_str());
            return tl::unexpected(
                fmt::format("could not move {} to the trash: {}", file.native(), trash_errno_text(err)));
        }
        return {};
    }
    return tl::unexpected(fmt::format("could not move {} to the trash: no free name", file.native()));
}

}  // namespace

std::string trash_info_path(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        // Encoding goes byte by byte, so a two-byte UTF-8 character becomes two groups, such as
        // %C3%A9. Without the cast, bytes from 0x80 up would be negative where char is signed.
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (keep)
            out += c;
        else
            out += fmt::format("%{:02X}", byte);
    }
    return out;
}

tl::expected<void, std::string> move_to_trash(const fs::path& file) {
    struct stat st {};
    // lstat examines the link itself, so a symbolic link whose target is gone can still be moved.
    if (::lstat(file.c_str(), &st) != 0)
        return tl::unexpected(
            fmt::format("could not move {} to the trash: {}", file.native(), trash_errno_text(errno)));
    std::error_code ec;
    // Normalising works on the text alone: ".." parts are folded, but symbolic links are not
    // resolved.
    const fs::path absolute = fs::absolute(file, ec).lexically_normal();
    if (ec) return tl::unexpected(fmt::format("could not move {} to the trash: {}", file.native(), ec.message()));
    const fs::path parent = absolute.parent_path();
    // The folder's device decides, because a rename moves a directory entry and the file may be a
    // link to something on another device.
    const auto device = device_of(parent);
    if (!device)
        return tl::unexpected(
            fmt::format("could not move {} to the trash: {}", file.native(), trash_errno_text(errno)));

    // The directories must be made before the devices are compared, since device_of has no answer
    // for a path that does not exist. `device` holds a value here, so such an empty answer
    // compares unequal.
    if (const auto home = home_trash_dir(); home && make_trash_dirs(*home) && device_of(*home) == device)
        return move_into(*home, absolute, absolute.native());

    const fs::path top = mount_top(parent, *device);
    const auto trash = mount_trash_dir(top);
    if (!trash)
        return tl::unexpected(
            fmt::format("could not move {} to the trash: no trash folder on its file system", file.native()));
    // Trash directories of a mount record paths relative to the mount's top.
    return move_into(*trash, absolute, absolute.lexically_relative(top).native());
}

}  // namespace larkspin::library::trash_can
