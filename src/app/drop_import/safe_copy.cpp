/*
 * Copies a file so that its final name appears only once the content is complete. copy_via_temp
 * makes the target's folder, writes all bytes to a part file beside the target, then renames that
 * part without replacing anything. Each step returns an IoError naming the operation and the path,
 * and a failure after the folder exists tries to remove the part before the error is returned.
 */
#include "app/drop_import/safe_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/base/unique_fd.hpp"
#include "core/base/write_all.hpp"
#include "core/io/no_replace_rename.hpp"

namespace larkspin::drop_import {
namespace {

namespace fs = std::filesystem;

IoError safe_copy_error(std::string_view what, const fs::path& path, int err) {
    return IoError::from_errno(err, std::string(what) + " " + path.string());
}

// The part file, created afresh: a part left by an interrupted earlier copy is
// removed first, and a link standing at its name is never followed.
tl::expected<int, IoError> safe_copy_create_part(const fs::path& part, mode_t mode) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(part.c_str(), kFlags, mode);
    // EEXIST allows one removal and one more try. unlink removes a link itself, not its target. If
    // the name is taken again at once, O_EXCL makes the second open fail.
    if (fd < 0 && errno == EEXIST && ::unlink(part.c_str()) == 0) fd = ::open(part.c_str(), kFlags, mode);
    if (fd < 0) return tl::make_unexpected(safe_copy_error("create", part, errno));
    return fd;
}

tl::expected<void, IoError> safe_copy_bytes(int in, int out, const fs::path& from, const fs::path& part) {
    std::array<char, 128 * 1024> buffer{};
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return tl::make_unexpected(safe_copy_error("read", from, errno));
        }
        if (got == 0) return {};
        if (!base::write_all(out, buffer.data(), static_cast<std::size_t>(got)))
            return tl::make_unexpected(safe_copy_error("write", part, errno));
    }
}

tl::expected<void, IoError> safe_copy_publish(const fs::path& part, const fs::path& to) {
    if (auto renamed = io::rename_no_replace(part, to); !renamed)
        return tl::make_unexpected(safe_copy_error("rename to", to, renamed.error().value()));
    return {};
}

tl::expected<void, IoError> safe_copy_to_part(const fs::path& from, const fs::path& part) {
    // The source is opened first, so an unreadable one creates no part file.
    base::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return tl::make_unexpected(safe_copy_error("open", from, errno));
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return tl::make_unexpected(safe_copy_error("read", from, errno));
    // Only the permission bits are passed on, without set-user-ID and the like, and the process
    // umask may clear more: 0666 under umask 022 gives 0644.
    auto created = safe_copy_create_part(part, st.st_mode & 0777);
    if (!created) return tl::make_unexpected(std::move(created.error()));
    base::UniqueFd out(*created);
    if (auto copied = safe_copy_bytes(in.get(), out.get(), from, part); !copied) return copied;
    // Closed by hand because some file systems report a failed write only at close; the destructor
    // could not pass that on.
    if (!out.close()) return tl::make_unexpected(safe_copy_error("write", part, errno));
    return {};
}

}  // namespace

// The part stays in the destination's own folder, because a rename cannot cross file systems.
fs::path part_path_for(const fs::path& destination) {
    fs::path part = destination;
    part += kPartSuffix;
    return part;
}

// The suffix alone is no part name; something must stand before it.
bool is_part_name(std::string_view name) { return name.size() > kPartSuffix.size() && name.ends_with(kPartSuffix); }

tl::expected<void, IoError> copy_via_temp(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec) return tl::make_unexpected(IoError::from(ec, "create folder " + to.parent_path().string()));

    const fs::path part = part_path_for(to);
    auto written = safe_copy_to_part(from, part);
    if (written) written = safe_copy_publish(part, to);
    if (!written) {
        // Only a part file that this copy created can be here: an open that failed
        // before creating it leaves nothing, and a stale one was removed above.
        std::error_code ignored;
        fs::remove(part, ignored);
    }
    return written;
}

}  // namespace larkspin::drop_import
