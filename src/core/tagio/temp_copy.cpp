/*
 * Names, makes, removes and finally renames the working copy used by a tag rewrite. The copy lies
 * in the audio file's own folder, which lets a plain rename replace the file in one step. Names
 * carry the writer's process id, so temp_copy_writer can tell from a name alone who made the copy.
 */
#include "core/tagio/temp_copy.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "core/base/clock.hpp"
#include "core/base/process_temp_name.hpp"
#include "core/tagio/open_for_rewrite.hpp"

namespace larkspin::tagio {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempCopySuffix = ".ls-tmp";

// Atomic, so two threads that copy the same file at once still get different numbers.
std::atomic<std::uint64_t> g_temp_copy_counter{0};

}  // namespace

std::optional<pid_t> temp_copy_writer(std::string_view name) {
    const auto read = base::read_process_temp_name(name, kTempCopySuffix);
    if (!read) return std::nullopt;
    return read->writer;
}

fs::path temp_copy_path(const fs::path& file) {
    const std::uint64_t n = g_temp_copy_counter.fetch_add(1);
    const std::string name = file.has_filename() ? file.filename().string() : std::string("track");
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    return folder / base::process_temp_name(name, ::getpid(), n, kTempCopySuffix);
}

TempCopyGuard::~TempCopyGuard() {
    if (kept_) return;
    // The error code overload keeps remove from throwing out of the destructor; a copy that is
    // already gone is no error either.
    std::error_code ignored;
    fs::remove(path_, ignored);
}

tl::expected<void, IoError> make_temp_copy(const fs::path& file, const fs::path& copy) {
    std::error_code ec;
    // Overwriting matters when a leftover has the same name, as after a process id is reused; the
    // copy would otherwise fail.
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
    if (!ec) return {};
    return tl::unexpected(IoError::explained(ec, std::string(kTempCopyFailed) + file.string()));
}

tl::expected<void, IoError> rename_with_retry(
    const fs::path& from, const fs::path& to,
    const std::function<int(const fs::path&, const fs::path&)>& rename_fn,
    const std::function<void(std::chrono::milliseconds)>& sleep_fn) {
    int result = 0;
    for (int attempt = 1; attempt <= kRewriteOpenAttempts; ++attempt) {
        result = rename_fn(from, to);
        if (result == 0) return {};
        // Rename results are negative error numbers, hence the sign change. The last attempt
        // leaves before sleeping, so six attempts wait at most five times.
        if (!is_held_elsewhere(-result) || attempt == kRewriteOpenAttempts) break;
        sleep_fn(kRewriteRetryDelay);
    }
    return tl::unexpected(IoError::from_errno(-result));
}

tl::expected<void, IoError> rename_with_retry(const fs::path& from, const fs::path& to) {
    auto rename_fn = [](const fs::path& a, const fs::path& b) { return std::rename(a.c_str(), b.c_str()) == 0 ? 0 : -errno; };
    auto sleep_fn = [](std::chrono::milliseconds d) { clock::sleep_for(d); };
    return rename_with_retry(from, to, rename_fn, sleep_fn);
}

}  // namespace larkspin::tagio
