#include "core/plugins/component_failure.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <span>

#include <fcntl.h>
#include <unistd.h>

#include "core/base/error.hpp"
#include "core/plugins/wasm_header.hpp"

namespace larkspin::plugins::manage {
namespace {

// Closes the component file on every path out of the check.
class ComponentFile {
public:
    explicit ComponentFile(int fd) noexcept : fd_(fd) {}
    ~ComponentFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ComponentFile(const ComponentFile&) = delete;
    ComponentFile& operator=(const ComponentFile&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

PluginFailure component_io_failure(int err) {
    return PluginFailure::from_load_error(PluginError{PluginError::Io{IoError::from_errno(err)}});
}

// Up to `buffer.size()` bytes from the start (fewer only at the end of the file), or
// the errno of a failed read.
tl::expected<std::size_t, int> read_component_header(int fd, std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(errno);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    return filled;
}

}  // namespace

std::optional<PluginFailure> probe_wasm(const PluginFolders& folders, std::string_view id) {
    const auto path = plugin_paths::wasm_path(folders, id);
    if (!path) return std::nullopt;

    // O_NONBLOCK keeps a FIFO planted under the component's name from holding this
    // check (and the plug-in list waiting on it) forever; regular files ignore it.
    std::array<std::uint8_t, wasm_header::kHeaderSize> header{};
    std::size_t length = 0;
    {
        const ComponentFile file(::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (file.get() < 0) return component_io_failure(errno);
        const auto read = read_component_header(file.get(), header);
        if (!read) return component_io_failure(read.error());
        length = *read;
    }

    const WasmKind kind = WasmKind::classify(std::span<const std::uint8_t>(header.data(), length));
    if (kind.kind == WasmKind::Kind::Component) return std::nullopt;
    return PluginFailure::from_load_error(PluginError{PluginError::NotAComponent{kind}});
}

}  // namespace larkspin::plugins::manage
