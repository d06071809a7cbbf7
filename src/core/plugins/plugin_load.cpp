/*
 * Reads a plug-in from disk in steps that each end the work on failure: manifest path, manifest,
 * id check, component path, component bytes, header check. The bytes come through a descriptor
 * whose owner closes it on return, and the PluginFiles are put together only once the last check
 * has passed. Apart from that, LoadFailures keeps one entry per id behind a mutex, which its three
 * methods share.
 */
#include "core/plugins/plugin_load.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "core/plugins/wasm_header.hpp"

namespace larkspin::plugins {

namespace {

// Closes the component on every path out of the read.
class OpenComponent {
public:
    explicit OpenComponent(int fd) noexcept : fd_(fd) {}
    ~OpenComponent() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time, by when the number may belong to
    // another file.
    OpenComponent(const OpenComponent&) = delete;
    OpenComponent& operator=(const OpenComponent&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

PluginError load_io_error(int err) { return PluginError{PluginError::Io{IoError::from_errno(err)}}; }

// At most kMaxComponentBytes + 1 bytes, so that an oversized file is never read whole.
tl::expected<std::vector<std::uint8_t>, PluginError> read_component(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the S_ISREG
    // test below then refuses it.
    const OpenComponent file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return tl::unexpected(load_io_error(errno));
    struct stat info {};
    // The error is built from errno before the destructor of `file` runs, so the close cannot
    // change the code that is reported.
    if (::fstat(file.get(), &info) != 0) return tl::unexpected(load_io_error(errno));
    if (!S_ISREG(info.st_mode)) return tl::unexpected(PluginError{PluginError::WasmNotRegularFile{}});
    std::vector<std::uint8_t> bytes;
    // The size from fstat only guides the allocation, as the file may change while it is read; the
    // loop goes by what read returns.
    bytes.reserve(std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), kMaxComponentBytes));
    constexpr std::uint64_t kReadLimit = kMaxComponentBytes + 1;
    std::uint8_t buffer[65536];
    while (bytes.size() < kReadLimit) {
        // The cap equals 800 full buffers, so after 800 full reads `want` falls to 1, and that one
        // byte tells a file at the cap from a larger one.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, kReadLimit - bytes.size()));
        const ssize_t n = ::read(file.get(), buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(load_io_error(errno));
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (bytes.size() > kMaxComponentBytes) {
        return tl::unexpected(PluginError{PluginError::WasmTooLarge{bytes.size(), kMaxComponentBytes}});
    }
    return bytes;
}

}  // namespace

tl::expected<PluginFiles, PluginError> read_plugin_files(const PluginFolders& folders, std::string_view id) {
    auto manifest_file = plugin_paths::manifest_path(folders, id);
    if (!manifest_file) return tl::unexpected(manifest_file.error());
    auto manifest = Manifest::load(*manifest_file);
    if (!manifest) {
        return tl::unexpected(PluginError{PluginError::Manifest{ChainedError{manifest.error().to_string(), {}}}});
    }
    // The manifest must name the id it was looked up by, or one plug-in could load under another's
    // id.
    if (manifest->plugin.id != id) {
        return tl::unexpected(
            PluginError{PluginError::PluginIdMismatch{std::string(id), manifest->plugin.id}});
    }
    auto wasm = plugin_paths::wasm_path(folders, id);
    if (!wasm) return tl::unexpected(wasm.error());
    auto bytes = read_component(*wasm);
    if (!bytes) return tl::unexpected(bytes.error());
    // `kind` holds plain values and no view of the bytes, so moving the vector out below does not
    // affect it.
    const WasmKind kind = WasmKind::classify(std::span<const std::uint8_t>(*bytes));
    if (kind.kind != WasmKind::Kind::Component) {
        return tl::unexpected(PluginError{PluginError::NotAComponent{kind}});
    }
    return PluginFiles{std::move(*manifest), std::move(*wasm), std::move(*bytes)};
}

void LoadFailures::record(std::string_view id, const tl::expected<void, PluginError>& outcome) {
    std::lock_guard lock(mutex_);
    if (outcome) {
        // The map's std::less<> lets find take the string_view as it is; only storing a failure
        // needs an owned key.
        if (auto it = failures_.find(id); it != failures_.end()) failures_.erase(it);
        return;
    }
    failures_.insert_or_assign(std::string(id), PluginFailure::from_load_error(outcome.error()));
}

void LoadFailures::clear(std::string_view id) {
    std::lock_guard lock(mutex_);
    if (auto it = failures_.find(id); it != failures_.end()) failures_.erase(it);
}

std::optional<PluginFailure> LoadFailures::get(std::string_view id) const {
    std::lock_guard lock(mutex_);
    // The entry is copied out while the lock is held, so a later record or clear on another thread
    // cannot touch the caller's value.
    if (auto it = failures_.find(id); it != failures_.end()) return it->second;
    return std::nullopt;
}

}  // namespace larkspin::plugins
