#pragma once
// Opening a file whose tags are about to be rewritten, waiting out another
// program that holds it for a short while; and the stamp with which a writer sees
// that a file changed since the interface read it.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::tagio {

// An open descriptor, closed with the object.
class RewriteFile {
public:
    explicit RewriteFile(int fd) : fd_(fd) {}
    ~RewriteFile();
    RewriteFile(RewriteFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    RewriteFile& operator=(RewriteFile&& other) noexcept;
    RewriteFile(const RewriteFile&) = delete;
    RewriteFile& operator=(const RewriteFile&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

inline constexpr int kRewriteOpenAttempts = 6;
inline constexpr std::chrono::milliseconds kRewriteRetryDelay{120};

// Whether an open failure means that another opener holds the file (worth a
// retry): the errors a file in use gives (EBUSY, ETXTBSY, EAGAIN).
bool is_held_elsewhere(int err);

// Opens an existing file for reading and writing, neither creating nor
// truncating it. While the file is held elsewhere, sleeps 120 ms and tries again,
// 6 attempts in all; any other error, or the last attempt's, is returned.
tl::expected<RewriteFile, IoError> open_for_rewrite(const std::filesystem::path& path);

// The same with the open call and the sleep replaced (tests). `open_fn` answers
// a descriptor or -errno.
tl::expected<RewriteFile, IoError> open_for_rewrite(const std::filesystem::path& path,
                                                    const std::function<int(const std::filesystem::path&)>& open_fn,
                                                    const std::function<void(std::chrono::milliseconds)>& sleep_fn);

// "size:modified": the length in bytes and the last-modification time in
// nanoseconds since the Unix epoch (negative before 1970), following links.
tl::expected<std::string, IoError> file_stamp(const std::filesystem::path& path);

}  // namespace larkspin::tagio
