#include "app/metadata/artwork_pick.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/profile_slot.hpp"
#include "core/base/atomic_write.hpp"
#include "core/base/regular_file.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"
#include "core/hash/blake3.hpp"
#include "core/io/capped_read.hpp"
#include "core/metadata/http_base.hpp"
#include "core/scanner/extract/artwork.hpp"

namespace larkspin::metadata::artwork_pick {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPickCopyBlock = 64 * 1024;

AppError pick_io_error(int err, const fs::path& path) { return AppError(IoError::from_errno(err, path.string())); }

// Fills `block` as far as the file allows: the count read, 0 at its end.
tl::expected<std::size_t, int> read_block(int fd, std::span<std::uint8_t> block) {
    std::size_t got = 0;
    while (got < block.size()) {
        const ssize_t n = ::read(fd, block.data() + got, block.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// A file named by its content that is already there with this length is kept as
// it is; otherwise the partial replaces it.
tl::expected<void, IoError> settle_partial(const fs::path& partial, const fs::path& target, std::uint64_t length) {
    std::error_code ec;
    if (fs::is_regular_file(target, ec) && fs::file_size(target, ec) == length && !ec) {
        fs::remove(partial, ec);
        return {};
    }
    return atomic_write::replace(partial, target);
}

}  // namespace

AppError offline_refusal() { return AppError::coded(ErrorCode::Offline, std::string(kOfflineText)); }

tl::expected<void, AppError> ensure_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec, folder.string())));
    return {};
}

tl::expected<PickTarget, AppError> open_pick_target(const AppState& state) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    PickTarget target{std::move(active->first), state.paths().profile_artwork_dir(active->second)};
    if (auto made = ensure_folder(target.folder); !made) return tl::unexpected(std::move(made.error()));
    return target;
}

std::optional<std::string> sniff_image_format(std::span<const std::uint8_t> bytes) {
    if (const auto kind = scanner::artwork::image_extension_by_magic(bytes)) return std::string(*kind);
    return std::nullopt;
}

tl::expected<std::string, AppError> require_supported_image(std::span<const std::uint8_t> bytes) {
    if (auto format = sniff_image_format(bytes)) return std::move(*format);
    return tl::unexpected(
        unsupported_image_error());
}

tl::expected<StoredPick, AppError> store_bytes(const fs::path& folder, std::span<const std::uint8_t> bytes,
                                               std::string format) {
    StoredPick pick{blake3::hex(blake3::hash(bytes)), std::move(format), {}};
    pick.file = folder / (pick.hash + "." + pick.format);
    if (auto written = atomic_write::write_bytes(pick.file, bytes); !written)
        return tl::unexpected(AppError(std::move(written.error())));
    return pick;
}

tl::expected<StoredPick, AppError> store_file(const fs::path& folder, const fs::path& source) {
    // Only a regular file: a pipe picked by mistake must not hold the worker.
    auto opened = base::open_regular_file(source);
    if (!opened) return tl::unexpected(AppError(IoError::from(opened.error(), source.string())));
    const base::UniqueFd in = std::move(*opened);
    std::vector<std::uint8_t> block(kPickCopyBlock);
    auto got = read_block(in.get(), block);
    if (!got) return tl::unexpected(pick_io_error(got.error(), source));
    auto format = require_supported_image(std::span<const std::uint8_t>(block.data(), *got));
    if (!format) return tl::unexpected(std::move(format.error()));

    // The name is known only once every byte is hashed, so the copy goes to a
    // partial first.
    auto partial = atomic_write::create_partial(folder / ("pick." + *format));
    if (!partial) return tl::unexpected(AppError(std::move(partial.error())));
    const fs::path partial_path = partial->path();
    auto fail = [&](AppError error) -> tl::expected<StoredPick, AppError> {
        std::error_code ignored;
        fs::remove(partial_path, ignored);
        return tl::unexpected(std::move(error));
    };
    blake3::Hasher hasher;
    std::uint64_t length = 0;
    while (*got > 0) {
        const std::span<const std::uint8_t> piece(block.data(), *got);
        hasher.update(piece);
        if (auto written = partial->write_all(piece); !written) return fail(AppError(std::move(written.error())));
        length += *got;
        got = read_block(in.get(), block);
        if (!got) return fail(pick_io_error(got.error(), source));
    }
    if (auto closed = partial->close(); !closed) return fail(AppError(std::move(closed.error())));

    StoredPick pick{blake3::hex(hasher.finish()), std::move(*format), {}};
    pick.file = folder / (pick.hash + "." + pick.format);
    if (auto settled = settle_partial(partial_path, pick.file, length); !settled)
        return fail(AppError(std::move(settled.error())));
    return pick;
}

tl::expected<void, AppError> link_pick(db::Pool& pool, const StoredPick& pick, scanner::ArtworkSource source,
                                       const LinkStatement& link, std::string_view not_found) {
    auto tx = state::profile_setting_write_lock(pool);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    const scanner::ArtworkInput input{pick.hash, pick.format, source};
    auto artwork_id = scanner::upserts::upsert_artwork(**tx, input);
    if (!artwork_id) return tl::unexpected(AppError(std::move(artwork_id.error())));
    if (auto linked = link(**tx, *artwork_id); !linked) return tl::unexpected(AppError(std::move(linked.error())));
    // Dropping the transaction rolls it back.
    if ((*tx)->changes() == 0) return tl::unexpected(AppError::other(std::string(not_found)));
    if (auto committed = tx->commit(); !committed) return tl::unexpected(AppError(std::move(committed.error())));
    return {};
}

}  // namespace larkspin::metadata::artwork_pick
