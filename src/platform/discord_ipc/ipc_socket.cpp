/*
 * Turns environment folders into an ordered list of socket paths and returns the first one that
 * connects and whose peer has our user id. The folder list feeds the path list, which the opening
 * function walks, trying each existing path and remembering the latest failure.
 */
#include "platform/discord_ipc/ipc_socket.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace larkspin::discord_ipc {
namespace {

constexpr int kSocketCount = 10;
constexpr int kIoTimeoutSeconds = 5;

tl::expected<base::UniqueFd, std::string> connect_one(const std::filesystem::path& path) {
    const std::string text = path.string();
    sockaddr_un address{};
    // The terminating zero must fit too, hence >=: with Linux's 108-byte sun_path the longest path
    // accepted is 107 bytes.
    if (text.size() >= sizeof(address.sun_path)) return tl::unexpected(text + ": path too long");
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return tl::unexpected(std::string("socket: ") + std::strerror(errno));
    // Set before connecting: the send limit also bounds a connect to a Discord
    // that has stopped accepting (its queue of waiting connections full).
    const timeval limit{kIoTimeoutSeconds, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return tl::unexpected(text + ": " + std::strerror(errno));
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return tl::unexpected(text + ": " + std::strerror(errno));
    // The kernel supplies these credentials, so the peer cannot choose them. The check comes
    // before the descriptor is returned, thus before a byte is sent.
    if (peer.uid != ::getuid()) return tl::unexpected(text + ": the socket belongs to another user");
    return fd;
}

}  // namespace

// Folder order outranks socket number: two folders give 20 paths, 0 to 9 of the first, then 0 to 9
// of the second.
std::vector<std::filesystem::path> socket_candidates(const std::vector<std::string>& folders) {
    std::vector<std::filesystem::path> out;
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        for (int i = 0; i < kSocketCount; ++i)
            out.push_back(std::filesystem::path(folder) / ("discord-ipc-" + std::to_string(i)));
    }
    return out;
}

// An unset variable is skipped, while one set to nothing is kept as an empty string for
// socket_candidates to drop.
std::vector<std::string> environment_folders() {
    std::vector<std::string> out;
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
        if (const char* value = std::getenv(name)) out.emplace_back(value);
    out.emplace_back("/tmp");
    return out;
}

tl::expected<base::UniqueFd, std::string> open_ipc_socket(const std::vector<std::filesystem::path>& candidates) {
    std::string last = "no Discord IPC socket found";
    for (const auto& path : candidates) {
        std::error_code ec;
        // The error_code form does not throw on a folder that cannot be searched; such a path
        // counts as absent. Absent paths leave `last` alone, so the error tells of a socket that
        // was really tried.
        if (!std::filesystem::exists(path, ec)) continue;
        auto fd = connect_one(path);
        if (fd) return fd;
        last = fd.error();
    }
    return tl::unexpected(std::move(last));
}

}  // namespace larkspin::discord_ipc
