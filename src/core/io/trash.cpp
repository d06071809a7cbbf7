#include "core/io/trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "core/base/write_all.hpp"
#include "core/text/percent.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::trash {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTrashFailure = "moving to the recycle bin failed: ";
constexpr int kTrashMaxNameAttempts = 1000;
constexpr std::string_view kInfoSuffix = ".trashinfo";
// File systems name at most 255 bytes; the record's name adds its suffix to
// the entry's, so the entry keeps room for it.
constexpr std::size_t kTrashNameMax = 255;
constexpr std::size_t kEntryNameMax = kTrashNameMax - kInfoSuffix.size();

tl::unexpected<std::string> trash_failure(std::string_view kind, const std::string& details) {
    return tl::unexpected(std::string(kTrashFailure) + std::string(kind) + ": " + details);
}

tl::unexpected<std::string> system_failure(int err, const std::string& what) {
    return trash_failure("system error", what + ": " + std::strerror(err) + " (os error " + std::to_string(err) + ")");
}

struct TrashPlace {
    fs::path root;           // the trash folder holding files/ and info/
    fs::path path_base;      // Path= entries are relative to this ("" for absolute paths)
};

std::optional<fs::path> home_data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return fs::path(xdg);
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return fs::path(home) / ".local" / "share";
    return std::nullopt;
}

// The device of `p`, or of its nearest existing ancestor.
std::optional<dev_t> device_of(fs::path p) {
    struct stat st{};
    while (true) {
        if (::stat(p.c_str(), &st) == 0) return st.st_dev;
        if (!p.has_parent_path() || p.parent_path() == p) return std::nullopt;
        p = p.parent_path();
    }
}

// The top folder of the mount that holds `folder` (an existing, resolved folder).
fs::path mount_top(const fs::path& folder, dev_t device) {
    fs::path top = folder;
    while (top.has_parent_path() && top.parent_path() != top) {
        struct stat st{};
        if (::stat(top.parent_path().c_str(), &st) != 0 || st.st_dev != device) break;
        top = top.parent_path();
    }
    return top;
}

// A trash folder of ours: made owner-only, or already there as a real folder we
// own (one that another user made, or a link, could hand our files to them).
bool make_private_dir(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) return true;
    errno = EACCES;
    return false;
}

// The trash for an item on `device` inside `folder`.
tl::expected<TrashPlace, std::string> trash_for(const fs::path& folder, dev_t device) {
    if (const auto data = home_data_dir(); data && device_of(*data) == device) {
        if (!fs::exists(*data)) {
            std::error_code ec;
            fs::create_directories(*data, ec);
            if (ec) return system_failure(ec.value(), "creating " + data->string());
        }
        return TrashPlace{*data / "Trash", {}};
    }
    const fs::path top = mount_top(folder, device);
    const std::string uid = std::to_string(::getuid());
    // An administrator's shared trash: a real folder with the sticky bit.
    struct stat st{};
    const fs::path shared = top / ".Trash";
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
        const fs::path mine = shared / uid;
        if (make_private_dir(mine)) return TrashPlace{mine, top};
    }
    const fs::path own = top / (".Trash-" + uid);
    if (!make_private_dir(own)) return system_failure(errno, "creating " + own.string());
    return TrashPlace{own, top};
}

// The path as the restore record writes it: percent-encoded, "/" kept.
std::string encode_trash_path(const std::string& path) { return text::percent_encode(path, /*keep_slash=*/true); }

std::string deletion_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The longest start of `text` within `bytes` bytes that cuts no character.
std::string utf8_start(std::string_view text, std::size_t bytes) {
    return std::string(text.substr(0, text::char_boundary_at_or_before(text, bytes)));
}

// "name", "name.2", "name.3" ... (before the extension for files with one). A
// name too long to leave room for the record's suffix loses the end of its stem
// (its extension stays, unless the extension alone is too long); the restore
// record keeps the whole original path.
std::string candidate_name(const fs::path& name, int attempt) {
    const std::string whole = name.string();
    const std::string stem = name.stem().string();
    const std::string ext = name.has_stem() ? name.extension().string() : std::string();
    const bool split = !stem.empty() && ext.size() < kEntryNameMax / 2;
    const std::string counter = attempt == 1 ? std::string() : "." + std::to_string(attempt);
    if (!split) {
        if (whole.size() + counter.size() <= kEntryNameMax) return whole + counter;
        return utf8_start(whole, kEntryNameMax - counter.size()) + counter;
    }
    const std::size_t room = kEntryNameMax - counter.size() - ext.size();
    return utf8_start(stem, room) + counter + ext;
}
}  // namespace

tl::expected<void, std::string> move_to_recycle_bin(const fs::path& path) {
    if (path.empty()) return trash_failure("invalid path", "'" + path.string() + "'");
    fs::path absolute = path;
    if (path.is_relative()) {
        std::error_code ec;
        const fs::path cwd = fs::current_path(ec);
        if (ec) return trash_failure("no current folder", "the current folder was not accessible");
        absolute = cwd / path;
    }
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename()) absolute = absolute.parent_path();
    if (absolute == absolute.root_path() || !absolute.has_parent_path())
        return trash_failure("root", "refusing to move the root folder '" + path.string() + "'");

    std::error_code ec;
    const fs::path folder = fs::canonical(absolute.parent_path(), ec);
    if (ec) return trash_failure("invalid path", "the folder of '" + path.string() + "' cannot be resolved");
    const fs::path item = folder / absolute.filename();
    struct stat item_stat{};
    if (::lstat(item.c_str(), &item_stat) != 0) return system_failure(errno, item.string());

    const auto place = trash_for(folder, item_stat.st_dev);
    if (!place) return tl::unexpected(place.error());
    const fs::path files = place->root / "files";
    const fs::path info = place->root / "info";
    if (!make_private_dir(place->root) || !make_private_dir(files) || !make_private_dir(info))
        return system_failure(errno, "creating " + place->root.string());

    const fs::path recorded = place->path_base.empty() ? item : item.lexically_relative(place->path_base);
    const std::string record = "[Trash Info]\nPath=" + encode_trash_path(recorded.string()) +
                               "\nDeletionDate=" + deletion_date() + "\n";
    for (int attempt = 1; attempt <= kTrashMaxNameAttempts; ++attempt) {
        const std::string name = candidate_name(item.filename(), attempt);
        const fs::path info_file = info / (name + std::string(kInfoSuffix));
        // The record is made first and exclusively: it reserves the name.
        const int fd = ::open(info_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return system_failure(errno, info_file.string());
        }
        const bool written = base::write_all(fd, std::string_view(record));
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            const int err = errno;
            ::unlink(info_file.c_str());
            return system_failure(err, info_file.string());
        }
        const fs::path target = files / name;
        struct stat existing{};
        if (::lstat(target.c_str(), &existing) == 0) {  // a left-over without its record
            ::unlink(info_file.c_str());
            continue;
        }
        if (::rename(item.c_str(), target.c_str()) != 0) {
            const int err = errno;
            ::unlink(info_file.c_str());
            return system_failure(err, item.string());
        }
        return {};
    }
    return trash_failure("no free name", "no free name in " + files.string());
}

}  // namespace larkspin::trash
