/*
 * Locates the bridge's info file and reads it into a BridgeInfo. default_info_file only builds a
 * path from the environment and does not look whether it exists; read_info_file checks the opened
 * file before it reads and parses it, and returns failures as texts.
 */
#include "platform/bridge_client/info_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/wire/codec.hpp"
#include "platform/bridge_client/bridge_client.hpp"

namespace larkspin::bridge_client {

std::filesystem::path default_info_file() {
    // Only an absolute path counts; an unset, empty or relative value falls through to the next
    // choice.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return std::filesystem::path(runtime) / "larkspin" / "bridge.json";
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return std::filesystem::path(state) / "app.larkspin" / "bridge.json";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home == '/' ? home : "/tmp") / ".local" / "state" / "app.larkspin" /
           "bridge.json";
}

tl::expected<BridgeInfo, std::string> read_info_file(const std::filesystem::path& file) {
    // O_NOFOLLOW refuses a symbolic link as the last component. The checks below use the
    // descriptor, so they concern the very file that is read, even if the path is replaced
    // meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return tl::unexpected("cannot open " + file.string() + ": " + std::strerror(errno));
    struct stat st {};
    // Mode 0600 passes; 0640 leaves 040 under the mask and is refused.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return tl::unexpected(file.string() + " is not a private file of this user");
    }
    std::string text;
    char buf[4096];
    for (;;) {
        const auto n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > 65536) break;
    }
    ::close(fd);
    auto info = wire::from_json<BridgeInfo>(text);
    if (!info) return tl::unexpected("malformed " + file.string() + ": " + info.error());
    return info;
}

}  // namespace larkspin::bridge_client
