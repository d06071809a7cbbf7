/*
 * Downloads a pending update, verifies it and puts it in the program's place, then starts the new
 * program. Each candidate is streamed into a temporary file beside the program, which removes
 * itself unless it was renamed over the program. A failed download leads to the next candidate,
 * whereas a failed verification or replacement ends the whole install. The pending list is taken
 * at the start, so a later attempt needs a new check to fill it.
 */
#include "app/updates/update_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "app/preferences/offline.hpp"
#include "app/updates/minisign.hpp"
#include "core/http/client.hpp"
#include "core/logging/log.hpp"
#include "core/text/redaction.hpp"
#include "platform/shell/opener.hpp"

namespace larkspin::updater {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInstallLogTarget = "larkspin::updater";
constexpr std::size_t kChunkBytes = 64 * 1024;

std::string errno_text(int err) { return std::strerror(err); }

constexpr std::string_view kStagingTemplate = "XXXXXX";  // mkostemp's six letters or digits

// Shared by create() and is_staging_name(), so that names made here are recognised there.
std::string staging_prefix(const fs::path& program) { return "." + program.filename().string() + ".update-"; }

// A file in the program's folder that becomes the program by a rename, or is
// removed when anything before that fails.
class StagingFile {
public:
    // The file lies in the program's own folder because rename() cannot move a file across file
    // systems.
    static tl::expected<StagingFile, std::string> create(const fs::path& program) {
        std::string name = (program.parent_path() / (staging_prefix(program) + std::string(kStagingTemplate))).string();
        // mkostemp() writes the chosen characters into name, so the path is built from it only
        // afterwards.
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return tl::unexpected("cannot stage the update beside the program: " + errno_text(errno));
        return StagingFile(fd, fs::path(name));
    }
    // Takes over both the descriptor and the duty to remove the file.
    StagingFile(StagingFile&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), keep_(other.keep_) {
        // The emptied object must not remove the file that the new one now owns.
        other.keep_ = true;
    }
    StagingFile& operator=(StagingFile&&) = delete;
    ~StagingFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!keep_) ::unlink(path_.c_str());
    }

    // write() may accept fewer bytes than asked, so the loop goes on with the rest, and it repeats
    // a call interrupted by a signal.
    tl::expected<void, std::string> write(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return tl::unexpected("cannot write the update: " + errno_text(errno));
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return {};
    }
    // Durable, executable and in the program's place.
    tl::expected<void, std::string> replace(const fs::path& program) {
        // Flushed before the rename; otherwise a crash could leave the program's name on a file
        // whose contents never reached the disk.
        if (::fsync(fd_) != 0) return tl::unexpected("cannot flush the update: " + errno_text(errno));
        // mkostemp() creates the file readable and writable by its owner only, so it could not be
        // started as it is.
        if (::fchmod(fd_, 0755) != 0) return tl::unexpected("cannot make the update executable: " + errno_text(errno));
        // A file still open for writing cannot be started (ETXTBSY).
        ::close(std::exchange(fd_, -1));
        // The rename swaps the name in one step: whoever opens the program finds the old file or
        // the new one, never a part. A process already running keeps the old file.
        if (::rename(path_.c_str(), program.c_str()) != 0) {
            return tl::unexpected("cannot replace the program: " + errno_text(errno));
        }
        // From here on the staged name is gone and the file is the program, so the destructor has
        // nothing to remove.
        keep_ = true;
        const int dir = ::open(program.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Flushing the folder makes the rename itself durable. It is done only where possible, as
        // the program has already been replaced and a failure here must not report otherwise.
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return {};
    }
    const fs::path& path() const { return path_; }

private:
    StagingFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    fs::path path_;
    bool keep_ = false;
};

// Compares against the room left above a, so the test itself cannot overflow; a sum too large
// stays at the maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::string stall_text(std::chrono::milliseconds limit) {
    return "updater: no data for " + std::to_string(limit.count() / 1000) + " s";
}

// Streams the candidate's release file into `staging`. The stall watch is the
// client's cancel check, asked between waits: it ends the transfer once no chunk
// has arrived for the limit (the wait for the first bytes included).
tl::expected<void, std::string> download_into(const UpdateCandidate& candidate, StagingFile& staging,
                                              const InstallOptions& options) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // The callback below copies both pointers, so the time and the flag live as long as the client
    // keeps the callback. The time counts in milliseconds from start, and its 0 makes the wait for
    // the first bytes count as idle.
    auto last_chunk_ms = std::make_shared<std::atomic<std::int64_t>>(0);
    auto stalled = std::make_shared<std::atomic<bool>>(false);
    const auto limit = options.stall_limit;
    http::ClientOptions client_options;
    client_options.wait_timeout = limit + std::chrono::seconds(10);  // the stall watch ends a wait first
    client_options.cancelled = [=] {
        const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        // Idle time is cut to whole seconds: with a limit of 1,500 ms, 1,999 ms idle counts as
        // 1,000 and goes on, while 2,000 ms ends the transfer. The lower bound of 0 covers a chunk
        // time later than the clock reading.
        const auto idle_s = std::max<std::int64_t>(0, now_ms - last_chunk_ms->load()) / 1000;
        if (idle_s * 1000 < limit.count()) return false;
        stalled->store(true);
        return true;
    };
    auto client = http::Client::create(std::move(client_options));
    if (!client) return tl::unexpected(updater_error(client.error().display()));
    // A stalled transfer reaches this code as a client error like others; the flag tells the two
    // apart and selects the clearer text.
    const auto failed = [&](const http::Error& e) -> std::string {
        return stalled->load() ? stall_text(limit) : updater_error(e.display());
    };
    http::Request request;
    request.url = candidate.url;
    auto response = client->send(request);
    if (!response) return tl::unexpected(failed(response.error()));
    if (response->status() != 200) {
        return tl::unexpected("updater: the release server answered " + std::to_string(response->status()) + " " +
                              std::string(http::reason_phrase(response->status())));
    }
    // Without a stated length the total is 0, which progress listeners must read as unknown.
    const std::uint64_t total = response->content_length().value_or(0);
    UpdateProgress progress{0, total};
    std::array<std::uint8_t, kChunkBytes> chunk{};
    for (;;) {
        auto n = response->read(chunk);
        if (!n) return tl::unexpected(failed(n.error()));
        // A read of 0 bytes marks the end of the body, the only way to leave this loop with
        // success.
        if (*n == 0) return {};
        last_chunk_ms->store(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        if (auto written = staging.write(std::span(chunk).first(*n)); !written) {
            return tl::unexpected(updater_error(written.error()));
        }
        progress.downloaded = saturating_add(progress.downloaded, *n);
        if (options.on_progress) options.on_progress(progress);
    }
}

// Verifies the staged file and puts it in the program's place; the program is
// not touched unless the signature holds.
tl::expected<pid_t, std::string> install_staged(const UpdateCandidate& candidate, StagingFile& staging,
                                                const fs::path& program) {
    // The staged bytes were written straight to the descriptor with no buffer in the program, so
    // opening the file by its path sees all of them.
    auto verified = verify_minisign_base64(staging.path(), candidate.signature, candidate.config.pubkey);
    if (!verified) return tl::unexpected(verified.error());
    if (candidate.config.require_signed_version) {
        const auto version = signed_version(*verified);
        if (!version) {
            return tl::unexpected(std::string(
                "the signature states no version it was signed for: sign the release again with its version, or "
                "turn off the signed-version requirement"));
        }
        // A signature made for another release would let an old, validly signed
        // file pass as the version the manifest offers.
        if (*version != candidate.version) {
            return tl::unexpected("the signature was made for version " + *version + ", not " + candidate.version);
        }
    }
    if (auto replaced = staging.replace(program); !replaced) return tl::unexpected(replaced.error());
    // The same path now names the new file, so this starts the updated program.
    return shell::spawn_detached(program.string(), {});
}

}  // namespace

// For a program named "app" the prefix ".app.update-" has 12 characters, so a match has 18:
// ".app.update-a1B2c3" fits, ".app.update-a1B2c" is too short and ".app.update-a1B2-3" has a
// character that is neither letter nor digit.
bool is_staging_name(const fs::path& program, std::string_view name) {
    const std::string prefix = staging_prefix(program);
    if (name.size() != prefix.size() + kStagingTemplate.size() || !name.starts_with(prefix)) return false;
    const auto made = name.substr(prefix.size());
    return std::all_of(made.begin(), made.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

std::string updater_error(std::string_view text) { return "updater: " + error::redact_urls(text); }

InstallOptions default_install_options() {
    InstallOptions options;
    std::error_code ec;
    // The link names the file this process was started from; the error_code form gives an empty
    // path instead of throwing when it cannot be read.
    options.program = fs::read_symlink("/proc/self/exe", ec);
    return options;
}

tl::expected<pid_t, AppError> install_update(PendingUpdate& pending, const InstallOptions& options) {
    if (offline::is_offline()) return tl::unexpected(AppError::other("updater: offline mode is on"));
    // Taken only after the offline test, so a refusal for offline mode leaves the list for a later
    // attempt.
    auto candidates = pending.take();
    if (candidates.empty()) return tl::unexpected(AppError::other("updater: no pending update"));
    std::optional<std::string> first_failure;
    for (std::size_t attempt = 0; attempt < candidates.size(); ++attempt) {
        const auto& candidate = candidates[attempt];
        // Made anew inside the loop: when an attempt fails, its partial file is removed before the
        // next one starts.
        auto staging = StagingFile::create(options.program);
        // A staging file that cannot be created is treated like a failed download, so the next
        // candidate is still tried.
        tl::expected<void, std::string> downloaded =
            staging ? download_into(candidate, *staging, options) : tl::unexpected(updater_error(staging.error()));
        if (!downloaded) {
            log::warn(kInstallLogTarget, "update download failed, trying the next host",
                      {{"err", downloaded.error()}, {"attempt", attempt}});
            if (!first_failure) first_failure = std::move(downloaded.error());
            continue;
        }
        auto started = install_staged(candidate, *staging, options.program);
        if (!started) return tl::unexpected(AppError::other(updater_error(started.error())));
        return *started;
    }
    // The list was not empty and each pass either returned or recorded a failure, so first_failure
    // holds a value here.
    return tl::unexpected(AppError::other(*first_failure));
}

}  // namespace larkspin::updater
