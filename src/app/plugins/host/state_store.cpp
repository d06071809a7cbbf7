/*
 * Keeps a plug-in's values as files, one per key, and enforces a shared byte limit on them. A
 * write checks the key, makes the folder, takes the folder's lock, sums the other values, writes a
 * temporary file and renames it over the target. A read checks the key and opens the target
 * directly, relying on that rename instead of the lock. Temporary files, the lock file and the
 * options file share the folder with the values, so the sum leaves them out.
 */
#include "app/plugins/host/state_store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <limits>
#include <system_error>

#include "app/plugins/plugin_config.hpp"
#include "core/base/unique_fd.hpp"
#include "core/hash/sha256.hpp"
#include "core/io/whole_file.hpp"

namespace larkspin::plugins::host {
namespace {

using plugin_config::kTempExtension;

HostError io_error(const std::error_code& ec) { return HostError::io(ec.message()); }
HostError errno_error(int err) { return io_error(std::error_code(err, std::generic_category())); }

// Refuses an empty key and one with a NUL byte anywhere in it. Reads and writes both check first,
// so a bad key touches no file.
tl::expected<void, HostError> check_key(std::string_view key) {
    if (key.empty() || key.find('\0') != std::string_view::npos)
        return tl::unexpected(HostError::invalid_state_key(std::string(key)));
    return {};
}

// Stops at the largest 64-bit value instead of wrapping, since a wrapped sum would look small and
// pass the quota. With a five below the maximum and b = 10, a is greater than the maximum minus
// 10, so the answer is the maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Held for the whole write; closing the descriptor releases the lock.
tl::expected<base::UniqueFd, HostError> take_write_lock(const std::filesystem::path& folder) {
    const auto path = folder / kWriteLockFileName;
    // The lock file is created on first use. O_CLOEXEC keeps the descriptor, and the lock with it,
    // from passing to a program this process executes.
    base::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) return tl::unexpected(errno_error(errno));
    // A signal can interrupt the wait; that is not a failure, so the lock is asked for again.
    while (::flock(fd.get(), LOCK_EX) != 0)
        if (errno != EINTR) return tl::unexpected(errno_error(errno));
    return fd;
}

// Decides whether a folder entry adds to the sum. The key's own file is left out because the new
// value replaces it: rewriting a 4 MB value with 5 MB counts 5, not 9.
bool counts_against_quota(const std::filesystem::directory_entry& entry, const std::filesystem::path& own_file) {
    std::error_code ec;
    // is_regular_file follows a link to its target, so links need the second test.
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) return false;
    const auto name = entry.path().filename();
    if (name == kWriteLockFileName || name == plugin_config::kOptionFileName) return false;
    if (name.extension() == kTempExtension) return false;
    return name != own_file.filename();
}

// The bytes stored under every other key.
tl::expected<std::uint64_t, HostError> bytes_in_use(const std::filesystem::path& folder,
                                                    const std::filesystem::path& own_file) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return tl::unexpected(io_error(ec));
    std::uint64_t total = 0;
    for (const auto& entry : it) {
        if (!counts_against_quota(entry, own_file)) continue;
        const auto size = entry.file_size(ec);
        // A size that cannot be read fails the write, because leaving it out would make the sum
        // too low.
        if (ec) return tl::unexpected(io_error(ec));
        total = saturating_add(total, size);
    }
    return total;
}

tl::expected<void, HostError> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> value) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // A stream need not set errno when it fails to open, so EIO stands in when there is none.
    if (!out) return tl::unexpected(errno_error(errno != 0 ? errno : EIO));
    out.write(reinterpret_cast<const char*>(value.data()), static_cast<std::streamsize>(value.size()));
    // Closing flushes what is still buffered, so a full disk may first show here; the stream is
    // tested after it for that reason.
    out.close();
    if (!out) return tl::unexpected(errno_error(EIO));
    return {};
}

}  // namespace

// Hashing gives every key a name of the same length and alphabet, whatever characters such as
// slashes or dots it holds.
std::filesystem::path state_file(const StateStore& store, std::string_view key) {
    return store.folder / sha256::hex(sha256::hash(key));
}

tl::expected<std::optional<std::vector<std::uint8_t>>, HostError> read_state(const StateStore& store,
                                                                            std::string_view key) {
    if (auto ok = check_key(key); !ok) return tl::unexpected(ok.error());
    auto bytes = io::read_file_bytes(state_file(store, key));
    if (bytes) return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
    // A missing file is the normal answer for a key never written. Any other failure is reported,
    // so it cannot be mistaken for an absent value.
    if (bytes.error() == std::errc::no_such_file_or_directory) return std::optional<std::vector<std::uint8_t>>{};
    return tl::unexpected(io_error(bytes.error()));
}

// Matches by exact shape: 64 lower-case hex digits plus the extension, or the options file's name
// plus the extension. A bare extension leaves an empty stem and does not match, nor do upper-case
// digits.
bool is_unfinished_write(std::string_view name) {
    constexpr std::size_t kKeyDigits = 64;
    if (!name.ends_with(kTempExtension)) return false;
    const auto stem = name.substr(0, name.size() - kTempExtension.size());
    if (stem == plugin_config::kOptionFileName) return true;
    return stem.size() == kKeyDigits && stem.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

tl::expected<void, HostError> write_state(const StateStore& store, std::string_view key,
                                          std::span<const std::uint8_t> value) {
    if (auto ok = check_key(key); !ok) return tl::unexpected(ok.error());
    std::error_code ec;
    // Must come before the lock, whose file lives in this folder.
    std::filesystem::create_directories(store.folder, ec);
    if (ec) return tl::unexpected(io_error(ec));
    auto lock = take_write_lock(store.folder);
    if (!lock) return tl::unexpected(lock.error());
    const auto target = state_file(store, key);
    // Summed under the lock; otherwise two writers could each see room for their value and
    // together pass the cap.
    auto in_use = bytes_in_use(store.folder, target);
    if (!in_use) return tl::unexpected(in_use.error());
    const std::uint64_t would_use = saturating_add(*in_use, value.size());
    // Reaching the cap exactly is allowed. With a cap of 10,485,760 and 10,000,000 bytes under
    // other keys, a value of 485,760 is stored and one of 485,761 is refused.
    if (would_use > store.cap) return tl::unexpected(HostError::quota_exceeded(would_use, store.cap));
    auto temp = target;
    temp += kTempExtension;
    // The temporary name is the same for every write of a key, which works because the lock admits
    // one writer at a time. On failure the earlier value is still in place.
    if (auto written = write_file(temp, value); !written) return written;
    // Both names are in one folder, so this replaces the target in a single step.
    std::filesystem::rename(temp, target, ec);
    if (ec) return tl::unexpected(io_error(ec));
    return {};
}

}  // namespace larkspin::plugins::host
