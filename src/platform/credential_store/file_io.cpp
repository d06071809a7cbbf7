/*
 * Reads, replaces and removes whole files, and turns system errors into a CredentialError with the
 * path and the cause. A replacement is written in full to a separate partial file, flushed, and
 * then renamed over the target, so a reader finds either the old content or the new, never a
 * mixture.
 */
#include "platform/credential_store/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "core/base/atomic_write.hpp"
#include "core/base/unique_fd.hpp"
#include "core/base/write_all.hpp"

namespace larkspin::credential_store {

namespace {

constexpr mode_t kOwnerOnly = 0600;

// Reads errno, so it must run before another system call can change it.
CredentialError errno_error(std::string_view what, const std::filesystem::path& path) {
    return store_error(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
}

tl::expected<void, CredentialError> write_fd(int fd, std::span<const std::uint8_t> bytes,
                                             const std::filesystem::path& path) {
    if (!base::write_all(fd, bytes)) return tl::unexpected(errno_error("cannot write", path));
    // Flushed before the caller renames, so that after a power cut the target's name does not
    // stand for content that never reached the disk.
    if (::fsync(fd) != 0) return tl::unexpected(errno_error("cannot flush", path));
    return {};
}

}  // namespace

tl::expected<std::optional<std::vector<std::uint8_t>>, CredentialError> read_whole(const std::filesystem::path& path) {
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        // Only a missing file gives none. One that is there but cannot be opened is an error, and
        // an empty one gives an empty vector.
        if (errno == ENOENT) return std::nullopt;
        return tl::unexpected(errno_error("cannot open", path));
    }
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[4096];
    while (true) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            // A signal interrupted the read before it delivered bytes, so asking again loses
            // nothing.
            if (errno == EINTR) continue;
            return tl::unexpected(errno_error("cannot read", path));
        }
        if (n == 0) break;
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

tl::expected<void, CredentialError> replace_owner_only(const std::filesystem::path& target,
                                                       std::span<const std::uint8_t> bytes) {
    std::error_code ec;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return tl::unexpected(store_error("cannot create " + target.parent_path().string() + ": " + ec.message()));
    // Named after this process, so that a start after a kill can tell it from a
    // live write and remove it.
    auto created = atomic_write::create_partial(target, kOwnerOnly);
    if (!created) return tl::unexpected(store_error("cannot create a partial of " + target.string() + ": " +
                                                    created.error().described()));
    // Copied before the move below, as the rename and the clean-up still need the path.
    const std::filesystem::path partial = created->path();
    {
        atomic_write::PartialFile file = std::move(*created);
        // The process umask may only narrow the mode; make it exact anyway.
        ::fchmod(file.fd(), kOwnerOnly);
        if (auto written = write_fd(file.fd(), bytes, partial); !written) {
            ::unlink(partial.c_str());
            return written;
        }
    }
    if (::rename(partial.c_str(), target.c_str()) != 0) {
        // Built before the unlink, which may overwrite errno.
        auto failed = errno_error("cannot replace", target);
        ::unlink(partial.c_str());
        return tl::unexpected(std::move(failed));
    }
    return {};
}

tl::expected<void, CredentialError> remove_file(const std::filesystem::path& path) {
    // A file that is already gone counts as removed, so a repeated removal succeeds.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return tl::unexpected(errno_error("cannot remove", path));
    return {};
}

}  // namespace larkspin::credential_store
