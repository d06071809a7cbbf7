#include "core/artwork/thumbnail_generation.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/artwork/image_signature.hpp"
#include "core/artwork/jpeg_codec.hpp"
#include "core/artwork/lanczos_scale.hpp"
#include "core/artwork/picture_load.hpp"
#include "core/artwork/rgba_decode.hpp"
#include "core/artwork/thumbnail_workers.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/artwork/vips_image.hpp"
#include "core/base/atomic_write.hpp"
#include "core/io/capped_read.hpp"
#include "core/logging/log.hpp"

namespace larkspin::thumbnails {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kThumbnailLogTarget = "larkspin::artwork::thumbnails";
constexpr int kThumbnailJpegQuality = 75;
// The largest source read whole for the program's own decoders; a larger one is
// left to the image library, which reads its file as it decodes.
constexpr std::uint64_t kOwnDecodeMaxFileBytes = 64ULL * 1024 * 1024;

struct ThumbnailSize {
    int side;
    std::string_view suffix;
};
constexpr std::array<ThumbnailSize, 2> kThumbnailSizes{{{64, kSmallSuffix}, {128, kLargeSuffix}}};

using artwork::vips::Image;
using artwork::vips::lib;
using artwork::vips::step;

tl::expected<void, std::string> vips_failure(std::string_view what) {
    std::string detail = artwork::vips::take_error();
    return tl::unexpected(detail.empty() ? std::string(what) : std::string(what) + ": " + detail);
}

tl::expected<void, std::string> stopped() { return tl::unexpected(std::string(kStoppedBeforeDone)); }

// A step the stop cut short fails with the library's own words; the stop is the
// reason.
tl::expected<void, std::string> failed_unless_stopped(std::string error, const std::stop_token& stop) {
    if (stop.stop_requested()) return stopped();
    return tl::unexpected(std::move(error));
}

// `image` computed whole into memory. What is computed from the copy no longer
// reads the image before it, which is dropped, so the copy is the one watched
// for the stop from here on.
bool into_memory(Image& image, const std::stop_token& stop) {
    const bool ok = step(image, [](VipsImage* in, VipsImage** out) {
        *out = lib().image_copy_memory(in);
        return *out == nullptr ? -1 : 0;
    });
    if (ok) artwork::vips::give_up_on_stop(image.get(), stop);
    return ok;
}

// The whole source in memory as 8-bit sRGB with alpha. Its decode, and each
// later computation (the conversions, the sizes and their JPEG encoding), gives
// up within a strip once `stop` is requested.
tl::expected<Image, std::string> load_rgba(const fs::path& source, const std::stop_token& stop) {
    auto loaded = artwork::vips::load_picture_file(source, VIPS_ACCESS_RANDOM, stop);
    if (!loaded) return tl::unexpected(std::move(loaded.error()));
    Image image = std::move(*loaded);
    // Refused before it is decoded: a small file that claims huge dimensions
    // cannot exhaust the memory of the whole program.
    if (!artwork::vips::header_within_bounds(image.get())) return tl::unexpected("image too large: " + source.string());
    artwork::vips::give_up_on_stop(image.get(), stop);
    auto ok = into_memory(image, stop);
    ok = ok && step(image, [](VipsImage* in, VipsImage** out) {
        return lib().colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
    });
    if (ok && !lib().image_hasalpha(image.get())) {
        ok = step(image, [](VipsImage* in, VipsImage** out) { return lib().bandjoin_const1(in, out, 255.0, nullptr); });
    }
    ok = ok && step(image, [](VipsImage* in, VipsImage** out) { return lib().cast_uchar(in, out, nullptr); });
    if (!ok) return tl::unexpected(vips_failure("cannot convert " + source.string()).error());
    return image;
}

// The source's colour premultiplied by its alpha, for filtering, as 8-bit RGBA
// computed once into memory: every size is scaled from it, and the lazy chain
// below it (the conversions to sRGB with alpha and the premultiplication) would
// otherwise run again for each size. Held in floats, as the premultiplication
// gives it, a 500-pixel cover took 4 MB a worker instead of 1.
tl::expected<Image, std::string> premultiplied(VipsImage* rgba, const std::stop_token& stop) {
    Image image(rgba);
    g_object_ref(rgba);
    bool ok = step(image, [](VipsImage* in, VipsImage** out) { return lib().premultiply(in, out, nullptr); });
    ok = ok && step(image, [](VipsImage* in, VipsImage** out) { return lib().cast_uchar(in, out, nullptr); });
    ok = ok && into_memory(image, stop);
    if (!ok) return tl::unexpected(vips_failure("resize failed").error());
    return image;
}

// The premultiplied source scaled to side x side with Lanczos3, the alpha
// divided out again, then encoded as RGB JPEG.
tl::expected<std::vector<std::uint8_t>, std::string> encode_thumbnail(VipsImage* premultiplied, int side) {
    Image image(premultiplied);
    g_object_ref(premultiplied);
    const double hscale = static_cast<double>(side) / lib().image_get_width(premultiplied);
    const double vscale = static_cast<double>(side) / lib().image_get_height(premultiplied);
    bool ok = step(image, [&](VipsImage* in, VipsImage** out) {
        return lib().resize(in, out, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
    });
    ok = ok && step(image, [](VipsImage* in, VipsImage** out) { return lib().unpremultiply(in, out, nullptr); });
    ok = ok && step(image, [](VipsImage* in, VipsImage** out) { return lib().cast_uchar(in, out, nullptr); });
    if (!ok) return tl::unexpected(vips_failure("resize failed").error());
    if (lib().image_get_width(image.get()) != side || lib().image_get_height(image.get()) != side) {
        // The scaler can round a side off by one pixel; trim or pad around the centre.
        if (!step(image, [&](VipsImage* in, VipsImage** out) {
                return lib().gravity(in, out, VIPS_COMPASS_DIRECTION_CENTRE, side, side, nullptr);
            }))
            return tl::unexpected(vips_failure("rgba_img build failed").error());
    }
    if (lib().image_get_bands(image.get()) != 4) return tl::unexpected(std::string("rgba_img build failed"));
    if (!step(image, [](VipsImage* in, VipsImage** out) { return lib().extract_band(in, out, 0, "n", 3, nullptr); }))
        return tl::unexpected(vips_failure("rgba_img build failed").error());
    void* buffer = nullptr;
    std::size_t length = 0;
    if (lib().jpegsave_buffer(image.get(), &buffer, &length, "Q", kThumbnailJpegQuality, "strip", TRUE, nullptr) != 0)
        return tl::unexpected(vips_failure("jpeg encoding failed").error());
    const auto* begin = static_cast<const std::uint8_t*>(buffer);
    std::vector<std::uint8_t> jpeg(begin, begin + length);
    g_free(buffer);
    return jpeg;
}

bool thumbnail_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec) && !ec;
}

// Whether every thumbnail of `hash` is in `folder` already.
bool thumbnails_complete(const fs::path& folder, const std::string& hash) {
    return std::all_of(kThumbnailSizes.begin(), kThumbnailSizes.end(), [&](const auto& size) {
        return thumbnail_exists(folder / (hash + std::string(size.suffix) + ".jpg"));
    });
}

// Each missing thumbnail, 64 first, as `encode` makes it for its side; none
// more once `stop` is asked for.
template <class Encode>
tl::expected<void, std::string> write_missing(const fs::path& folder, const std::string& hash,
                                              const std::stop_token& stop, Encode&& encode) {
    for (const auto& size : kThumbnailSizes) {
        if (stop.stop_requested()) return stopped();
        const fs::path target = folder / (hash + std::string(size.suffix) + ".jpg");
        if (thumbnail_exists(target)) continue;
        auto jpeg = encode(size.side);
        if (!jpeg) return failed_unless_stopped(std::move(jpeg.error()), stop);
        if (auto written = atomic_write::write_bytes(target, *jpeg); !written)
            return tl::unexpected(written.error().described());
    }
    return {};
}

// The source decoded by the program's own decoders; none when they do not read
// it (it is then the image library's).
tl::expected<std::optional<artwork::RgbaPixels>, std::string> load_own_rgba(const fs::path& source,
                                                                            const std::stop_token& stop) {
    auto fd = io::open_regular_file(source);
    if (!fd) return tl::unexpected(source.string() + ": " + io::describe(fd.error()));
    auto bytes = io::read_at_most(fd->get(), artwork::kSignatureBytes);
    if (!bytes) return tl::unexpected("cannot read " + source.string() + ": " + io::describe(bytes.error()));
    if (!artwork::decodes_without_library(*bytes)) return std::nullopt;
    auto rest = io::read_at_most(fd->get(), kOwnDecodeMaxFileBytes + 1 - bytes->size());
    if (!rest) return tl::unexpected("cannot read " + source.string() + ": " + io::describe(rest.error()));
    bytes->insert(bytes->end(), rest->begin(), rest->end());
    if (bytes->size() > kOwnDecodeMaxFileBytes) return std::nullopt;
    auto decoded = artwork::decode_rgba(*bytes, {}, stop);
    if (decoded) return std::move(*decoded);
    // As load_rgba: refused from the header, before a pixel is decoded.
    if (decoded.error().fault != artwork::PictureFault::Unreadable)
        return tl::unexpected("image too large: " + source.string());
    return tl::unexpected("cannot decode " + source.string() + ": " + decoded.error().message);
}

tl::expected<void, std::string> write_own_thumbnails(artwork::RgbaPixels source, const fs::path& folder,
                                                     const std::string& hash, const std::stop_token& stop) {
    if (!artwork::premultiply_alpha(source, stop)) return stopped();
    return write_missing(folder, hash, stop, [&](int side) -> tl::expected<std::vector<std::uint8_t>, std::string> {
        const auto square = static_cast<std::uint32_t>(side);
        const auto rgb = artwork::scale_premultiplied_to_rgb(source, square, square, stop);
        if (!rgb) return tl::unexpected(std::string(kStoppedBeforeDone));
        auto jpeg = artwork::encode_jpeg(*rgb, square, square, kThumbnailJpegQuality);
        if (!jpeg) return tl::unexpected("jpeg encoding failed: " + jpeg.error());
        return jpeg;
    });
}

tl::expected<void, std::string> write_library_thumbnails(const fs::path& source, const fs::path& folder,
                                                         const std::string& hash, const std::stop_token& stop) {
    if (auto started = artwork::vips::ensure_started(); !started) return tl::unexpected(started.error());
    auto rgba = load_rgba(source, stop);
    if (!rgba) return failed_unless_stopped(std::move(rgba.error()), stop);
    auto filtered = premultiplied(rgba->get(), stop);
    if (!filtered) return failed_unless_stopped(std::move(filtered.error()), stop);
    return write_missing(folder, hash, stop, [&](int side) { return encode_thumbnail(filtered->get(), side); });
}

}  // namespace

tl::expected<void, std::string> generate_thumbnails(const fs::path& source, const fs::path& folder,
                                                    const std::string& hash, std::stop_token stop) {
    return ensure_thumbnails(source, folder, hash, std::move(stop));
}

tl::expected<void, std::string> ensure_thumbnails(const fs::path& source, const fs::path& folder,
                                                  const std::string& hash, std::stop_token stop) {
    if (!is_plain_name(hash)) return tl::unexpected("not a file name: " + hash);
    if (stop.stop_requested()) return stopped();
    // JPEG, PNG and bitmap sources (almost every cover) never load the image
    // library: with the hundred libraries it brings, it took some 17 MiB of a
    // first scan's resident peak of 120.
    auto own = load_own_rgba(source, stop);
    if (!own) return failed_unless_stopped(std::move(own.error()), stop);
    if (*own) return write_own_thumbnails(std::move(**own), folder, hash, stop);
    return write_library_thumbnails(source, folder, hash, stop);
}

namespace {

// Nobody waits for the thumbnails: a reader meanwhile just finds them absent.
void make_thumbnails_logging(const fs::path& source, const fs::path& folder, const std::string& hash,
                             const std::stop_token& stop) {
    auto done = generate_thumbnails(source, folder, hash, stop);
    if (!done && !stop.stop_requested())
        log::warn(kThumbnailLogTarget, "thumbnail generation failed", {{"error", done.error()}, {"hash", hash}});
}

}  // namespace

void spawn_thumbnail_job(fs::path source, fs::path folder, std::string hash) {
    // Every track of an album offers the same cover again; once its thumbnails are
    // there, there is nothing to queue. Decoding it once more could only find a
    // file damaged since: the artwork is named by the hash of its bytes, and its
    // thumbnails were made from those bytes.
    if (is_plain_name(hash) && thumbnails_complete(folder, hash)) return;
    std::string key = (folder / hash).string();
    // A first scan queues the covers it finds far faster than they are shrunk,
    // so tens of thousands of jobs wait at once, and what each keeps is what the
    // scan's peak grows by with the library. A cover stored in the artwork
    // folder under its hash (every cover a scan finds) keeps its path alone: the
    // folder and the hash are read back from it.
    if (source.parent_path() == folder && source.stem() == hash) {
        run_in_background(std::move(key), [source = source.native()](std::stop_token stop) {
            const fs::path stored(source);
            make_thumbnails_logging(stored, stored.parent_path(), stored.stem().string(), stop);
        });
        return;
    }
    run_in_background(std::move(key), [source = source.native(), folder = folder.native(),
                                        hash = std::move(hash)](std::stop_token stop) {
        make_thumbnails_logging(source, folder, hash, stop);
    });
}

}  // namespace larkspin::thumbnails
