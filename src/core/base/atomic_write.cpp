#include "core/base/atomic_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include "core/base/process_temp_name.hpp"
#include "core/base/write_all.hpp"

namespace larkspin::atomic_write {

namespace {

namespace fs = std::filesystem;

constexpr int kPartialAttempts = 16;
constexpr std::string_view kNoFreePartialName = "no free partial name";
constexpr auto kStaleAge = std::chrono::seconds(86'400);

// One value per attempt, shared by every writer of the process so that two
// threads never pick the same partial name.
std::atomic<std::uint64_t> g_partial_counter{0};

std::string next_partial_tag() {
    return std::to_string(::getpid()) + "-" + std::to_string(g_partial_counter.fetch_add(1));
}

// What stands between the target's head and tail in `name`; none when `name` is
// not shaped as a partial of the target.
std::optional<std::string_view> partial_tag_in(const fs::path& target, std::string_view name) {
    const fs::path file = target.filename();
    std::string head;
    std::string tail;
    if (file.has_stem() && file.has_extension() && !file.stem().empty()) {
        head = file.stem().string() + ".";
        tail = file.extension().string() + std::string(kPartialSuffix);
    } else {
        head = file.string() + ".";
        tail = std::string(kPartialSuffix);
    }
    if (name.size() <= head.size() + tail.size() || !name.starts_with(head) || !name.ends_with(tail))
        return std::nullopt;
    return name.substr(head.size(), name.size() - head.size() - tail.size());
}

// Whether `name` is a partial name of `target` with some valid tag.
bool is_partial_of(const fs::path& target, const std::string& name) {
    const auto tag = partial_tag_in(target, name);
    return tag && base::is_writer_tag(*tag, '-');
}

IoError errno_error(std::string context) { return IoError::from_errno(errno, std::move(context)); }

fs::path folder_of(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

tl::expected<void, IoError> create_folder(const fs::path& target) {
    std::error_code ec;
    fs::create_directories(folder_of(target), ec);
    if (ec) return tl::unexpected(IoError::from(ec, "creating " + folder_of(target).string()));
    return {};
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

bool is_regular_of_length(const fs::path& target, std::size_t length) {
    std::error_code ec;
    const auto status = fs::symlink_status(target, ec);
    if (ec || !fs::is_regular_file(status)) return false;
    const auto size = fs::file_size(target, ec);
    return !ec && size == length;
}

// Writes, closes and swaps in a new partial; the partial is gone on failure.
tl::expected<void, IoError> write_and_swap(const fs::path& target, std::span<const std::uint8_t> bytes, bool flush) {
    auto partial = create_partial(target);
    if (!partial) return tl::unexpected(partial.error());
    const fs::path partial_path = partial->path();
    auto written = partial->write_all(bytes);
    if (written && flush) written = partial->sync();
    if (written) written = partial->close();
    if (written) written = replace(partial_path, target);
    if (!written) {
        remove_quietly(partial_path);
        return tl::unexpected(written.error());
    }
    return {};
}

}  // namespace

std::optional<pid_t> partial_writer(const fs::path& target, std::string_view name) {
    const auto tag = partial_tag_in(target, name);
    if (!tag) return std::nullopt;
    return base::read_writer_tag(*tag, '-');
}

std::optional<PartialName> read_partial_name(std::string_view name) {
    if (!name.ends_with(kPartialSuffix)) return std::nullopt;
    const std::string_view rest = name.substr(0, name.size() - kPartialSuffix.size());
    // The tag is the last part of what precedes the suffix ("<name>.<tag>"), or
    // the one before the target's extension ("<stem>.<tag>.<ext>"); the target so
    // read must give back exactly this name.
    std::vector<std::string> targets;
    if (const auto dot = rest.rfind('.'); dot != std::string_view::npos && dot > 0) {
        targets.emplace_back(rest.substr(0, dot));
        if (const auto tag_dot = rest.rfind('.', dot - 1); tag_dot != std::string_view::npos && tag_dot > 0)
            targets.push_back(std::string(rest.substr(0, tag_dot)) + std::string(rest.substr(dot)));
    }
    for (const auto& target : targets) {
        if (const auto writer = partial_writer(fs::path(target), name)) return PartialName{target, *writer};
    }
    return std::nullopt;
}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

PartialFile::~PartialFile() {
    if (fd_ >= 0) ::close(fd_);
}

tl::expected<void, IoError> PartialFile::write_all(std::span<const std::uint8_t> bytes) {
    if (!base::write_all(fd_, bytes)) return tl::unexpected(errno_error("writing " + path_.string()));
    return {};
}

tl::expected<void, IoError> PartialFile::sync() {
    if (::fsync(fd_) != 0) return tl::unexpected(errno_error("flushing " + path_.string()));
    return {};
}

tl::expected<void, IoError> PartialFile::close() {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) return tl::unexpected(errno_error("closing " + path_.string()));
    return {};
}

fs::path sibling_name(const fs::path& target, std::string_view tag, std::string_view suffix) {
    const fs::path file = target.filename();
    std::string name;
    if (file.has_stem() && file.has_extension() && !file.stem().empty()) {
        name = file.stem().string() + "." + std::string(tag) + file.extension().string() + std::string(suffix);
    } else {
        name = file.string() + "." + std::string(tag) + std::string(suffix);
    }
    return target.parent_path() / name;
}

tl::expected<PartialFile, IoError> create_partial(const fs::path& target, mode_t mode) {
    for (int attempt = 0; attempt < kPartialAttempts; ++attempt) {
        fs::path path = sibling_name(target, next_partial_tag(), kPartialSuffix);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return PartialFile(std::move(path), fd);
        if (errno != EEXIST) return tl::unexpected(errno_error("creating " + path.string()));
    }
    // Sixteen taken names in a row say that something keeps this target's
    // partials from being cleared away, not that one file was in the way: every
    // caller, the archive writers included, gets that said as "no free partial
    // name" rather than as the last attempt's "File exists".
    return tl::unexpected(IoError{std::string(kNoFreePartialName), {}});
}

void remove_stale_partials(const fs::path& target, const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    const auto now = fs::file_time_type::clock::now();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        const fs::path& path = it->path();
        if (!is_partial_of(target, path.filename().string())) continue;
        std::error_code time_ec;
        const auto changed = fs::last_write_time(path, time_ec);
        if (time_ec || now - changed <= kStaleAge) continue;
        remove_quietly(path);
    }
}

tl::expected<void, IoError> replace(const fs::path& partial, const fs::path& target) {
    // rename(2) swaps the directory entry in one step, replacing any file of that
    // name, so no backup of the old file is needed.
    std::error_code ec;
    fs::rename(partial, target, ec);
    if (ec) return tl::unexpected(IoError::from(ec, "replacing " + target.string()));
    return {};
}

tl::expected<void, IoError> sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return tl::unexpected(errno_error("opening " + folder.string()));
    const bool synced = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!synced) return tl::unexpected(IoError::from_errno(err, "flushing " + folder.string()));
    return {};
}

tl::expected<void, IoError> write_file(const fs::path& target, std::span<const std::uint8_t> bytes) {
    if (auto made = create_folder(target); !made) return made;
    remove_stale_partials(target, folder_of(target));
    if (auto swapped = write_and_swap(target, bytes, true); !swapped) return swapped;
    return sync_folder(folder_of(target));
}

tl::expected<PartialFile, IoError> begin_partial(const fs::path& target) {
    if (auto made = create_folder(target); !made) return tl::unexpected(made.error());
    remove_stale_partials(target, folder_of(target));
    return create_partial(target);
}

tl::expected<void, IoError> commit_partial(PartialFile partial, const fs::path& target) {
    const fs::path partial_path = partial.path();
    auto done = partial.sync();
    if (done) done = partial.close();
    if (done) done = replace(partial_path, target);
    if (!done) {
        partial.close();
        remove_quietly(partial_path);
        return done;
    }
    return sync_folder(folder_of(target));
}

void discard_partial(PartialFile partial) {
    const fs::path partial_path = partial.path();
    remove_quietly(partial_path);
    partial.close();
}

tl::expected<bool, IoError> write_bytes(const fs::path& target, std::span<const std::uint8_t> bytes) {
    if (is_regular_of_length(target, bytes.size())) return false;
    if (auto made = create_folder(target); !made) return tl::unexpected(made.error());
    auto swapped = write_and_swap(target, bytes, false);
    if (swapped) return true;
    // Another writer of the same content may have won the race meanwhile.
    if (is_regular_of_length(target, bytes.size())) return false;
    return tl::unexpected(swapped.error());
}

}  // namespace larkspin::atomic_write
