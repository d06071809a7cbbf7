#pragma once
// The temporary copy a tag rewrite edits beside the audio file, and the rename
// that puts it in the file's place. The file itself is never written by a
// rewrite: until the rename it keeps its bytes.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::tagio {

inline constexpr const char* kTempCopyFailed = "could not create the temporary copy the rewrite needs, beside ";

// ".<name>.<pid>.<n>.ls-tmp" in the file's folder ("." without one; "track"
// stands in for a missing name). n comes from one process-wide counter, so no
// two rewrites of this process share a name and the pid keeps processes apart.
std::filesystem::path temp_copy_path(const std::filesystem::path& file);

// The id of the process that made a copy of this name: `name` must be a dot, a
// name of at least one character, a dot, the id and the counter in decimal, each
// followed by a dot, and "ls-tmp". None for every other name.
std::optional<pid_t> temp_copy_writer(std::string_view name);

// Removes the copy when dropped, unless kept (it then lies at the file's path).
class TempCopyGuard {
public:
    explicit TempCopyGuard(std::filesystem::path path) : path_(std::move(path)) {}
    ~TempCopyGuard();
    TempCopyGuard(const TempCopyGuard&) = delete;
    TempCopyGuard& operator=(const TempCopyGuard&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

// Copies the whole file to `copy`; the error names the file beside which the
// copy could not be made and keeps the system's error code.
tl::expected<void, IoError> make_temp_copy(const std::filesystem::path& file, const std::filesystem::path& copy);

// Renames `from` over `to`. While the rename fails because another opener holds
// a file (EBUSY, ETXTBSY, EAGAIN), sleeps 120 ms and tries again, 6 attempts in
// all; any other error, or the last attempt's, is returned.
tl::expected<void, IoError> rename_with_retry(const std::filesystem::path& from, const std::filesystem::path& to);

// The same with the rename (answering 0 or -errno) and the sleep replaced (tests).
tl::expected<void, IoError> rename_with_retry(
    const std::filesystem::path& from, const std::filesystem::path& to,
    const std::function<int(const std::filesystem::path&, const std::filesystem::path&)>& rename_fn,
    const std::function<void(std::chrono::milliseconds)>& sleep_fn);

}  // namespace larkspin::tagio
