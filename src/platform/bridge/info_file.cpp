/*
 * Builds and recognises the names of launch files, and writes and removes the bridge's info file.
 * A launch file's name carries the id of the process that wrote it, which can be read back from
 * the name alone. The info file is first written in full under a partial name, in a folder
 * restricted to the current user, and then put in place.
 */
#include "platform/bridge/info_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/base/atomic_write.hpp"
#include "core/wire/codec.hpp"
#include "platform/assets/secure_random.hpp"
#include "platform/bridge/bridge.hpp"

namespace larkspin::bridge {
namespace {

constexpr std::string_view kLaunchPrefix = "open-";
constexpr std::string_view kLaunchSuffix = ".html";
// Two hex digits per byte, which is why launch_file_path() asks for half this number of bytes.
constexpr std::size_t kLaunchDigits = 16;  // of 8 random bytes

std::string errno_text() { return std::strerror(errno); }

bool is_launch_digits(std::string_view digits) {
    return digits.size() == kLaunchDigits && digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// What lies between the prefix and the suffix; none for a name without both.
std::optional<std::string_view> launch_file_middle(std::string_view name) {
    // Checked first so that the subtraction below cannot wrap. The shortest accepted name,
    // "open-.html", has an empty middle.
    if (name.size() < kLaunchPrefix.size() + kLaunchSuffix.size()) return std::nullopt;
    if (!name.starts_with(kLaunchPrefix) || !name.ends_with(kLaunchSuffix)) return std::nullopt;
    return name.substr(kLaunchPrefix.size(), name.size() - kLaunchPrefix.size() - kLaunchSuffix.size());
}

}  // namespace

std::filesystem::path launch_file_path(const std::filesystem::path& info_file) {
    return info_file.parent_path() / (std::string(kLaunchPrefix) + std::to_string(::getpid()) + "-" +
                                      assets::random_hex(kLaunchDigits / 2) + std::string(kLaunchSuffix));
}

// "open-4711-0123456789abcdef.html" gives 4711. The first dash ends the id, and an empty, zero or
// overflowing id gives nullopt.
std::optional<pid_t> launch_file_writer(std::string_view name) {
    const auto middle = launch_file_middle(name);
    if (!middle) return std::nullopt;
    const auto dash = middle->find('-');
    if (dash == std::string_view::npos || dash == 0 || !is_launch_digits(middle->substr(dash + 1))) return std::nullopt;
    const std::string_view id = middle->substr(0, dash);
    if (id.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), pid);
    if (ec != std::errc() || end != id.data() + id.size() || pid <= 0) return std::nullopt;
    return pid;
}

// Matches "open-0123456789abcdef.html", a name without a process id. One with an id fails, because
// its dash is not a hex digit.
bool is_unmarked_launch_file_name(std::string_view name) {
    const auto middle = launch_file_middle(name);
    return middle && is_launch_digits(*middle);
}

tl::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return tl::unexpected("cannot create " + folder.string() + ": " + ec.message());
    struct stat st {};
    // lstat does not follow a link, so a symbolic link in the folder's place is refused below as
    // not being a folder. Type and owner are checked before chmod touches anything.
    if (lstat(folder.c_str(), &st) != 0) return tl::unexpected("cannot inspect " + folder.string() + ": " + errno_text());
    if (!S_ISDIR(st.st_mode)) return tl::unexpected(folder.string() + " is not a folder");
    if (st.st_uid != geteuid()) return tl::unexpected(folder.string() + " belongs to another user");
    if ((st.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0)
        return tl::unexpected("cannot restrict " + folder.string() + ": " + errno_text());
    return {};
}

tl::expected<void, std::string> write_info_file(const std::filesystem::path& file, const BridgeInfo& info) {
    if (auto ok = ensure_private_folder(file.parent_path()); !ok) return ok;
    const std::string text = wire::to_json(info) + "\n";

    // A partial named after this process, so a start after a kill can tell it
    // from a live write and remove it.
    auto partial = atomic_write::create_partial(file, 0600);
    if (!partial)
        return tl::unexpected("cannot create a partial of " + file.string() + ": " + partial.error().described());
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // Each step runs only if the one before succeeded. The sync comes before the replace, so the
    // final name is not given to content that has yet to reach the disk.
    auto written = partial->write_all(bytes);
    if (written) written = partial->sync();
    if (written) written = partial->close();
    if (written) written = atomic_write::replace(partial->path(), file);
    if (!written) {
        ::unlink(partial->path().c_str());
        return tl::unexpected("cannot write " + file.string() + ": " + written.error().described());
    }
    return {};
}

void remove_info_file(const std::filesystem::path& file, std::string_view token) {
    auto info = read_info_file(file);
    // The file may meanwhile belong to another bridge that wrote its own token; then it stays, as
    // does a file that cannot be read.
    if (info && info->token == token) ::unlink(file.c_str());
}

}  // namespace larkspin::bridge
