/*
 * Finds a front image for an album, stores it under its content hash and links it in the database,
 * in that order, so the link is written only after its file exists. The release is asked first
 * when it claims an image, then its release group. A download or file error returns at once and
 * leaves the album's claim as it was; the claim is cleared only after the requests answered
 * without a usable image.
 */
#include "app/enrichment/cover_fill.hpp"

#include <span>

#include "app/enrichment/write_retry.hpp"
#include "app/preferences/offline.hpp"
#include "core/base/blocking_task.hpp"
#include "core/artwork/image_signature.hpp"
#include "core/artwork/thumbnail_generation.hpp"
#include "core/base/atomic_write.hpp"
#include "core/enrichment/cover_store.hpp"
#include "core/enrichment/match_store.hpp"
#include "core/hash/blake3.hpp"

namespace larkspin::enrichment::engine {
namespace {

// A view of the same memory, not a copy: it must not outlive the string behind it.
std::span<const std::uint8_t> as_bytes(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

struct CoverImage {
    std::string bytes;
    std::string format;
};

// The archive's image of the release or its group, when it has one in a kept
// format.
tl::expected<std::optional<CoverImage>, AppError> download(
    const metadata::coverartarchive::CoverArtArchiveClient& client, std::string_view mbid, bool release_group) {
    auto image = fetch_front_cover(client, mbid, release_group);
    if (!image) return tl::unexpected(AppError::other(std::move(image.error())));
    if (!*image) return std::optional<CoverImage>{};
    // The extension comes from the bytes themselves and is taken before they are moved out below.
    // An unrecognised format counts as no image, not as an error, so the caller can still try the
    // release group.
    const auto format = artwork::image_extension_for_bytes(as_bytes(**image));
    if (!format) return std::optional<CoverImage>{};
    return std::optional<CoverImage>(CoverImage{std::move(**image), std::string(*format)});
}

}  // namespace

tl::expected<WrittenCover, AppError> write_cover_file(const std::filesystem::path& folder, std::string_view bytes,
                                                      std::string_view format) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec, folder.string())));
    WrittenCover cover{blake3::hex(blake3::hash(bytes)), {}};
    // Equal bytes give an equal name, so two albums with the same image and format share one file;
    // format "png" gives "<hash>.png".
    cover.path = folder / (cover.hash + "." + std::string(format));
    if (auto written = atomic_write::write_bytes(cover.path, as_bytes(bytes)); !written)
        return tl::unexpected(AppError(std::move(written.error())));
    return cover;
}

tl::expected<bool, AppError> fill_album_cover(const EngineContext& context,
                                              const metadata::coverartarchive::CoverArtArchiveClient& client,
                                              std::int64_t album_id, std::string_view release_mbid,
                                              const std::optional<std::string>& release_group_mbid,
                                              bool has_front_cover, const std::filesystem::path& artwork_folder) {
    // Returns before any claim can be cleared: being offline says nothing about whether the
    // archive has an image.
    if (offline::is_offline()) return false;
    std::optional<CoverImage> image;
    if (has_front_cover) {
        auto got = download(client, release_mbid, false);
        if (!got) return tl::unexpected(std::move(got.error()));
        image = std::move(*got);
    }
    if (!image && release_group_mbid) {
        auto got = download(client, *release_group_mbid, true);
        if (!got) return tl::unexpected(std::move(got.error()));
        image = std::move(*got);
    }
    if (!image) {
        if (!has_front_cover) return false;
        auto cleared = profile_write(context, [&](db::SqliteConnection& conn) {
            return enrichment_store::clear_front_cover_flag(conn, album_id);
        });
        if (!cleared) return tl::unexpected(std::move(cleared.error()));
        return false;
    }
    // The file is stored as a blocking task; one that throws did not complete.
    auto stored =
        base::run_blocking_task([&] { return write_cover_file(artwork_folder, image->bytes, image->format); });
    // There are two layers of failure: the outer one is a task that threw, the inner one an error
    // that write_cover_file returned.
    if (!stored) return tl::unexpected(AppError::other("cover write task failed: " + stored.error()));
    auto& file = *stored;
    if (!file) return tl::unexpected(std::move(file.error()));
    auto linked = profile_write(context, [&](db::SqliteConnection& conn) {
        return attach_archive_cover(conn, album_id, file->hash, image->format);
    });
    if (!linked) return tl::unexpected(std::move(linked.error()));
    // Thumbnails are started only for a cover that was really linked to the album.
    if (*linked) thumbnails::spawn_thumbnail_job(file->path, artwork_folder, file->hash);
    return *linked;
}

}  // namespace larkspin::enrichment::engine
