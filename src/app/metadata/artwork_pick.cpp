/*
 * Turns picked image bytes into a file and a database link, in that order. open_pick_target
 * supplies the pool and folder, store_file or store_bytes writes the content-named file, and
 * link_pick records it and attaches it to its owner. Slow work such as reading, hashing and
 * writing is done before link_pick takes the write lock, which keeps the locked part down to a few
 * statements. The file comes first so that a committed row never refers to a picture that was not
 * written.
 */
#include "app/metadata/artwork_pick.hpp"

#include <system_error>
#include <utility>
#include <vector>

#include "app/library/required_picture.hpp"
#include "app/state/app_state.hpp"
#include "app/state/profile_slot.hpp"
#include "core/artwork/picture_check.hpp"
#include "core/base/atomic_write.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"
#include "core/hash/blake3.hpp"
#include "core/io/capped_read.hpp"
#include "core/metadata/http_base.hpp"
#include "core/scanner/extract/artwork.hpp"
#include "core/text/size_text.hpp"

namespace larkspin::metadata::artwork_pick {

namespace {

namespace fs = std::filesystem;

// Enough of a file's first bytes for require_supported_image to name its format.
constexpr std::uint64_t kPickHeadBytes = 16;

}  // namespace

AppError pick_too_large(std::optional<std::uint64_t> size) {
    const std::string max = std::to_string(artwork::kPictureFileMaxBytes);
    return AppError::coded(ErrorCode::FileTooLarge, "image too large (" +
                                                        (size ? std::to_string(*size) : "more than " + max) +
                                                        " bytes, max " + max + ")")
        .with_param("max", text::format_size(artwork::kPictureFileMaxBytes));
}

AppError offline_refusal() { return AppError::coded(ErrorCode::Offline, std::string(kOfflineText)); }

tl::expected<void, AppError> ensure_folder(const fs::path& folder) {
    std::error_code ec;
    // For a folder that already exists this returns false without an error, which is why the error
    // code is tested and not the result.
    fs::create_directories(folder, ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec, folder.string())));
    return {};
}

tl::expected<PickTarget, AppError> open_pick_target(const AppState& state) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // The lease moves into the target, so the pool stays leased for as long as the caller keeps
    // the target.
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
    // Checked before anything is written, so refused bytes leave no file behind.
    if (auto checked = library::require_picture(bytes); !checked) return tl::unexpected(std::move(checked.error()));
    // The path is left empty here because it is built from the hash and format of this same struct
    // on the next line. Equal bytes with an equal format give the same path, so picking a picture
    // twice yields one file.
    StoredPick pick{blake3::hex(blake3::hash(bytes)), std::move(format), {}};
    pick.file = folder / (pick.hash + "." + pick.format);
    if (auto written = atomic_write::write_bytes(pick.file, bytes); !written)
        return tl::unexpected(AppError(std::move(written.error())));
    return pick;
}

tl::expected<StoredPick, AppError> store_file(const fs::path& folder, const fs::path& source) {
    // All three reading steps below report through this, so an oversized file gets the same coded
    // answer whichever step notices it. When the size is not known, pick_too_large words it as
    // "more than".
    const auto read_error = [&](const io::CappedReadError& error) {
        if (error.stage == io::CappedReadError::Stage::TooLarge) return pick_too_large(error.size);
        return AppError(IoError::from(error.code, source.string()));
    };
    // Its length first, then its kind from its first bytes, and only then the
    // rest: neither a huge file nor a file of another kind is read. Every file
    // pick keeps to the backdrop's 10 MiB, since a mis-picked multi-gigabyte
    // file would otherwise be held whole in memory.
    auto file = io::open_regular_within(source, artwork::kPictureFileMaxBytes);
    if (!file) return tl::unexpected(read_error(file.error()));
    auto bytes = io::read_at_most(file->fd.get(), kPickHeadBytes);
    if (!bytes) return tl::unexpected(read_error(bytes.error()));
    auto format = require_supported_image(*bytes);
    if (!format) return tl::unexpected(std::move(format.error()));
    // Continues from the head already held in bytes, so store_bytes hashes and checks the file as
    // a whole.
    if (auto rest = io::read_rest_within(*file, *bytes); !rest) return tl::unexpected(read_error(rest.error()));
    return store_bytes(folder, *bytes, std::move(*format));
}

tl::expected<void, AppError> link_pick(db::Pool& pool, const StoredPick& pick, scanner::ArtworkSource source,
                                       const LinkStatement& link, std::string_view not_found) {
    // From here until the commit, each early return drops the transaction and undoes the artwork
    // row; the file on disk is not part of it and stays.
    auto tx = state::profile_setting_write_lock(pool);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    const scanner::ArtworkInput input{pick.hash, pick.format, source};
    auto artwork_id = scanner::upserts::upsert_artwork(**tx, input);
    if (!artwork_id) return tl::unexpected(AppError(std::move(artwork_id.error())));
    // The link needs the id from the upsert and must be the last statement that changes data,
    // since changes() reports only the latest one. If the link's UPDATE matches no artist the
    // count is 0, even when the upsert has just inserted a row.
    if (auto linked = link(**tx, *artwork_id); !linked) return tl::unexpected(AppError(std::move(linked.error())));
    // Dropping the transaction rolls it back.
    if ((*tx)->changes() == 0) return tl::unexpected(AppError::other(std::string(not_found)));
    if (auto committed = tx->commit(); !committed) return tl::unexpected(AppError(std::move(committed.error())));
    return {};
}

}  // namespace larkspin::metadata::artwork_pick
