/*
 * Publishes an MP4 in a folder under the BLAKE3 hash of its bytes. The source is checked for size
 * and kind, read wholly into memory and hashed, then written to a temporary file that is
 * hard-linked to its final name. Equal content leads to an equal name, so a destination that
 * exists already counts as success.
 */
#include "app/library/media/media_file.hpp"

#include "app/library/file_too_large.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/artwork/motion_cache/cache_folder.hpp"
#include "core/base/process_temp_name.hpp"
#include "core/hash/blake3.hpp"
#include "core/io/capped_read.hpp"

namespace larkspin::library::media_file {

namespace {

namespace fs = std::filesystem;

// Numbers the temporary files of this process; two placements never share one.
std::atomic<std::uint64_t> media_part_counter{0};

AppError media_io_error(const std::error_code& ec) { return AppError(IoError{ec.message()}); }
AppError media_io_errno(int err) { return media_io_error(std::error_code(err, std::generic_category())); }

// The box size and "ftyp" that every MP4 file begins with.
constexpr std::uint64_t kMp4HeadBytes = 8;

// The first four bytes hold the box size and are skipped. The length test comes first, so a file
// of 7 bytes or fewer is refused before memcmp could read past its end.
bool looks_like_mp4(const std::vector<std::uint8_t>& bytes) {
    constexpr std::string_view kFtyp = "ftyp";
    return bytes.size() >= 8 && std::memcmp(bytes.data() + 4, kFtyp.data(), kFtyp.size()) == 0;
}

tl::expected<void, AppError> write_file(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The stream reports only that it failed, and errno may be 0 then, so EIO stands in to keep
    // the error from reading as success.
    if (!out) return tl::unexpected(media_io_errno(errno != 0 ? errno : EIO));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk may show up only here; the check has to follow
    // the close.
    out.close();
    if (!out) return tl::unexpected(media_io_errno(errno != 0 ? errno : EIO));
    return {};
}

}  // namespace

tl::expected<std::string, AppError> place_media_file(const fs::path& dir, const fs::path& source, std::uint64_t limit) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return tl::unexpected(media_io_error(ec));
    const auto refused = [&](const io::CappedReadError& error) {
        if (error.stage == io::CappedReadError::Stage::TooLarge) return file_too_large(error.size, limit);
        return media_io_error(error.code);
    };
    // The length and then the kind, from the first bytes, before the rest is read.
    auto file = io::open_regular_within(source, limit);
    if (!file) return tl::unexpected(refused(file.error()));
    auto bytes = io::read_at_most(file->fd.get(), kMp4HeadBytes);
    if (!bytes) return tl::unexpected(refused(bytes.error()));
    if (!looks_like_mp4(*bytes))
        return tl::unexpected(AppError::coded(ErrorCode::UnsupportedVideo, "unsupported format (expected mp4)"));
    // The rest joins the eight bytes already in the vector, so the hash below covers the whole
    // file.
    if (auto rest = io::read_rest_within(*file, *bytes); !rest) return tl::unexpected(refused(rest.error()));

    const std::string hash = blake3::hex(blake3::hash(std::span<const std::uint8_t>(*bytes)));
    const fs::path destination = dir / (hash + ".mp4");
    if (fs::exists(destination, ec)) return hash;
    // exists() also answers false when the check itself fails; ec tells that apart from a free
    // name.
    if (ec) return tl::unexpected(media_io_error(ec));

    const auto serial = media_part_counter.fetch_add(1);
    const fs::path part = dir / base::process_temp_name(hash, ::getpid(), serial, motion_cache::kPartSuffix);
    if (auto written = write_file(part, *bytes); !written) {
        fs::remove(part, ec);
        return tl::unexpected(std::move(written.error()));
    }
    // link() refuses an existing destination instead of replacing it, as rename() would.
    const int linked = ::link(part.c_str(), destination.c_str());
    // Saved at once, because removing the temporary file may change errno.
    const int link_errno = errno;
    fs::remove(part, ec);
    // EEXIST means another placement published the same content after the check above, so the hash
    // is still the right answer.
    if (linked != 0 && link_errno != EEXIST) return tl::unexpected(media_io_errno(link_errno));
    return hash;
}

}  // namespace larkspin::library::media_file
