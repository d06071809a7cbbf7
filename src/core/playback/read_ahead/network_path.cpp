/*
 * Decides whether a path lies on a network mount, by its text first and by the file system only
 * where the text leaves it open. The file-system test takes the type number from statfs; where
 * that number covers many kinds of mount, it looks up the type name in the text of mountinfo. A
 * failed lookup at any step leads to the answer "local".
 */
#include "core/playback/read_ahead/network_path.hpp"

#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/base/strings.hpp"

namespace larkspin::playback::read_ahead {

namespace {

constexpr std::uint32_t kCifsMagic = 0xFF534D42;
constexpr std::uint32_t kSmb2Magic = 0xFE534D42;
constexpr std::uint32_t kSmbMagic = 0x517B;
constexpr std::uint32_t kNfsMagic = 0x6969;
constexpr std::uint32_t kFuseMagic = 0x65735546;
constexpr std::uint32_t kCodaMagic = 0x73757245;

// Undoes mountinfo's octal escapes ("\040" for a space).
std::string unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Needs three characters after the backslash; a shorter or non-octal sequence is copied
        // unchanged.
        if (field[i] == '\\' && i + 3 < field.size()) {
            auto digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                // For "\040" this is 0 * 64 + 4 * 8 + 0 = 32, a space.
                out.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// A prefix counts only at a component boundary: "/mnt/a" holds "/mnt/a/x" but not "/mnt/ab". The
// root is handled apart because its own slash is already that boundary.
bool under(std::string_view path, std::string_view mount) {
    if (mount == "/") return !path.empty() && path[0] == '/';
    return path.starts_with(mount) && (path.size() == mount.size() || path[mount.size()] == '/');
}

}  // namespace

PathText classify_path_text(std::string_view path) {
    if (path.starts_with("\\\\")) {
        // Must come before the general answer for two backslashes, which would call every verbatim
        // path a network one. "\\?\UNC\host\x" is Network, "\\?\C:\x" is Local.
        if (path.starts_with("\\\\?\\")) return base::starts_with_lower_ascii(path.substr(4), "unc\\") ? PathText::Network : PathText::Local;
        if (path.starts_with("\\\\.\\")) return PathText::Local;
        return PathText::Network;
    }
    const std::string lower = base::to_lower_ascii(path);
    if (lower.find("/gvfs/") != std::string::npos || lower.find("/.gvfs/") != std::string::npos ||
        lower.find("smb-share") != std::string::npos)
        return PathText::Network;
    return PathText::DriveTest;
}

bool is_network_path(const std::string& path, const RemoteDriveTest& is_remote) {
    switch (classify_path_text(path)) {
        case PathText::Network: return true;
        case PathText::Local: return false;
        // An empty test function counts the path as local instead of throwing on the call.
        case PathText::DriveTest: return is_remote && is_remote(path);
    }
    return false;
}

bool is_remote_file_system(std::uint32_t f_type, std::string_view mount_type) {
    if (f_type == kCifsMagic || f_type == kSmb2Magic || f_type == kSmbMagic || f_type == kNfsMagic) return true;
    // FUSE and Coda numbers alone do not tell remote from local, so the mount's type name decides;
    // an empty name answers false.
    if (f_type != kFuseMagic && f_type != kCodaMagic) return false;
    static constexpr std::array<std::string_view, 7> kRemoteTypes = {
        "fuse.sshfs", "sshfs", "fuse.rclone", "davfs", "fuse.davfs2", "fuse.smbnetfs", "fuse.gvfsd-fuse"};
    return std::find(kRemoteTypes.begin(), kRemoteTypes.end(), mount_type) != kRemoteTypes.end();
}

std::optional<std::string> mount_type_for(std::string_view path, std::string_view mountinfo) {
    std::optional<std::string> best_type;
    std::size_t best_len = 0;
    std::istringstream lines{std::string(mountinfo)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string f; fields >> f;) parts.push_back(f);
        // id parent major:minor root mount-point options [optional...] - type source super-options
        auto dash = std::find(parts.begin(), parts.end(), "-");
        // The number of optional fields varies, so the type is found from the "-" and not by a
        // fixed index. The size check protects parts[4].
        if (parts.size() < 5 || dash == parts.end() || dash + 1 == parts.end()) continue;
        std::string mount = unescape(parts[4]);
        // Equal lengths pass, so of two lines with the same mount point the later one counts.
        if (!under(path, mount) || mount.size() < best_len) continue;
        best_len = mount.size();
        best_type = *(dash + 1);
    }
    return best_type;
}

bool is_remote_drive(const std::string& path) {
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0) return false;
    // Narrowed to 32 bits so that constants with the top bit set, such as 0xFF534D42, match even
    // where f_type is a wider or signed type.
    auto f_type = static_cast<std::uint32_t>(fs.f_type);
    std::string mount_type;
    if (f_type == kFuseMagic || f_type == kCodaMagic) {
        std::error_code ec;
        // Mount points are compared as text, so links and relative parts must be resolved first.
        // If that fails, the type name stays empty and the path counts as local.
        auto real = std::filesystem::canonical(path, ec);
        std::ifstream in("/proc/self/mountinfo");
        std::stringstream text;
        text << in.rdbuf();
        if (!ec) mount_type = mount_type_for(real.string(), text.str()).value_or("");
    }
    return is_remote_file_system(f_type, mount_type);
}

}  // namespace larkspin::playback::read_ahead
