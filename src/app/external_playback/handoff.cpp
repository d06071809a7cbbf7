/*
 * Reads a hand-over file into a Handoff and removes it afterwards if it is a temporary one.
 * Handoff::read sets up the clean-up first, then passes the file through a capped read, the JSON
 * decoder, the format check and the cut of the path list, leaving at the first step that fails.
 * Each failure becomes a HandoffError whose kind decides the sentence text() builds.
 */
#include "app/external_playback/handoff.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "core/base/unique_fd.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::external_playback {
namespace {

constexpr std::string_view kHandoffTempPrefix = "larkspin-handoff-";
constexpr std::string_view kHandoffNotRegular = "not a regular file";

// Deletes a temporary hand-over file when the read is over, whatever its outcome.
struct HandoffTempCleanup {
    const std::filesystem::path& path;
    ~HandoffTempCleanup() {
        // The name test guards the removal: a file the user keeps elsewhere is read but left in
        // place. If the path is a link, remove takes away the link and not its target.
        if (!is_handoff_temp_file(path)) return;
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

HandoffError handoff_io(std::string detail) { return {HandoffError::Kind::Io, std::move(detail), 0}; }

HandoffError handoff_errno(int code) { return handoff_io(std::generic_category().message(code)); }

// The bytes of the file, never more than one byte past the limit.
tl::expected<std::string, HandoffError> handoff_bytes(const std::filesystem::path& path) {
    // The link itself is refused rather than followed, and a FIFO must not block
    // the open: only a regular file is read.
    base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file) {
        if (errno == ELOOP) return tl::unexpected(handoff_io(std::string(kHandoffNotRegular)));
        return tl::unexpected(handoff_errno(errno));
    }
    // Type and size are asked of the open descriptor, not of the path, so they describe the very
    // file that is read below even if the path is replaced meanwhile.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return tl::unexpected(handoff_errno(errno));
    if (!S_ISREG(info.st_mode)) return tl::unexpected(handoff_io(std::string(kHandoffNotRegular)));
    if (static_cast<std::uint64_t>(info.st_size) > kHandoffMaxBytes)
        return tl::unexpected(HandoffError{HandoffError::Kind::TooLarge, {}, 0});

    // The size can change between the check and the read: the read is capped too.
    std::string bytes(kHandoffMaxBytes + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // One call may deliver fewer bytes than asked for, so reading goes on until the end of the
        // file or a full buffer.
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(handoff_errno(errno));
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    // The spare byte tells a file of exactly 8388608 bytes, which passes, from a longer one, which
    // fills all 8388609.
    if (filled > kHandoffMaxBytes) return tl::unexpected(HandoffError{HandoffError::Kind::TooLarge, {}, 0});
    bytes.resize(filled);
    return bytes;
}

std::filesystem::path handoff_temp_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    return (tmpdir && *tmpdir) ? std::filesystem::path(tmpdir) : std::filesystem::path("/tmp");
}

// The path without "." components or a trailing separator, for comparing folders.
std::filesystem::path handoff_folder_key(const std::filesystem::path& folder) {
    std::filesystem::path key;
    for (const auto& part : folder) {
        // "/tmp/./" and "/tmp" both give "/tmp". Links and ".." are not resolved, so "/tmp/x/.."
        // stays different from "/tmp".
        if (part == "." || part.empty()) continue;
        key /= part;
    }
    return key;
}

}  // namespace

std::string HandoffError::text() const {
    switch (kind) {
        case Kind::Io: return "reading the handoff file: " + detail;
        case Kind::TooLarge: return "the handoff file is larger than " + std::to_string(kHandoffMaxBytes) + " bytes";
        case Kind::Invalid: return "the handoff file is not valid: " + detail;
        case Kind::TooNew:
            return "the handoff is format " + std::to_string(version) + ", newer than this Larkspin reads (" +
                   std::to_string(kHandoffNewestFormat) + ")";
    }
    return detail;
}

tl::expected<Handoff, HandoffError> Handoff::read(const std::filesystem::path& path) {
    // Declared first so that it is destroyed last: the file goes after the read on every return
    // below, and also when an exception passes through.
    const HandoffTempCleanup cleanup{path};
    auto bytes = handoff_bytes(path);
    if (!bytes) return tl::unexpected(std::move(bytes.error()));
    auto handoff = wire::from_json<Handoff>(*bytes);
    if (!handoff) return tl::unexpected(HandoffError{HandoffError::Kind::Invalid, std::move(handoff.error()), 0});
    // The version is known only once the record has decoded, so a newer file that no longer fits
    // the record is reported as Invalid, not TooNew.
    if (handoff->version > kHandoffNewestFormat)
        return tl::unexpected(HandoffError{HandoffError::Kind::TooNew, {}, handoff->version});
    // The index is left as read, so it can lie past the end of the shortened list.
    if (handoff->paths.size() > kHandoffMaxPaths) handoff->paths.resize(kHandoffMaxPaths);
    return std::move(*handoff);
}

bool is_handoff_temp_file(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    if (name.rfind(kHandoffTempPrefix, 0) != 0) return false;
    if (path.extension() != ".json") return false;
    return handoff_folder_key(path.parent_path()) == handoff_folder_key(handoff_temp_folder());
}

}  // namespace larkspin::external_playback
