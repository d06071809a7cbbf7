#include "core/artwork/avatar.hpp"

#include "core/artwork/image_signature.hpp"
#include "core/artwork/picture_check.hpp"
#include "core/artwork/picture_load.hpp"
#include "core/artwork/vips_image.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace larkspin::artwork {

namespace {

constexpr std::size_t kMaxInputBytes = 20'971'520;
constexpr PictureBounds kAvatarBounds{200'000'000, 10'000, 50'000'000};
constexpr int kAvatarSide = 256;

// The image library reports a pixel region that failed to decode only as a
// warning (and blacks the region out); counting those warnings is how a damaged
// file is told apart from a dark one. Process-wide: a conversion running at the
// same moment may see the other's failure and refuse too, which is harmless.
std::atomic<std::uint64_t> g_tile_errors{0};

void on_vips_warning(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (message != nullptr && std::string_view(message).starts_with("error in tile")) g_tile_errors.fetch_add(1);
    g_log_default_handler(domain, level, message, nullptr);
}

// Opens the image library and counts its tile warnings from then on; false when
// the library cannot be opened (the loader has logged why).
bool init_vips() {
    if (!vips::ensure_started()) return false;
    static std::once_flag once;
    std::call_once(once, [] { g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, on_vips_warning, nullptr); });
    return true;
}

using vips::Image;
using vips::lib;
using vips::step;

// The centred square, turned upright, as 8-bit sRGB with alpha in memory.
std::optional<RgbaSquare> cut_square(Image& img) {
    const int width = lib().image_get_width(img.get());
    const int height = lib().image_get_height(img.get());
    const int side = std::min(width, height);
    const int left = (width - side) / 2;
    const int top = (height - side) / 2;
    bool ok = step(img, [&](VipsImage* in, VipsImage** out) {
        return lib().extract_area(in, out, left, top, side, side, nullptr);
    });
    ok = ok && step(img, [](VipsImage* in, VipsImage** out) { return lib().autorot(in, out, nullptr); });
    ok = ok && step(img, [](VipsImage* in, VipsImage** out) {
        return lib().colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
    });
    if (ok && !lib().image_hasalpha(img.get())) {
        ok = step(img, [](VipsImage* in, VipsImage** out) { return lib().bandjoin_const1(in, out, 255.0, nullptr); });
    }
    ok = ok && step(img, [](VipsImage* in, VipsImage** out) { return lib().cast_uchar(in, out, nullptr); });
    if (!ok || lib().image_get_bands(img.get()) != 4) return std::nullopt;
    auto pixels = artwork::vips::pixels_of(img.get());
    if (!pixels) return std::nullopt;
    return RgbaSquare{lib().image_get_width(img.get()), std::move(*pixels)};
}

}  // namespace

std::string_view avatar_error_word(AvatarError error) {
    switch (error) {
    case AvatarError::TooLarge: return "too-large";
    case AvatarError::Unsupported: return "unsupported";
    case AvatarError::Unreadable: return "unreadable";
    }
    return "unreadable";
}

tl::expected<std::vector<std::uint8_t>, AvatarError> avatar_from_image_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxInputBytes) return tl::unexpected(AvatarError::TooLarge);
    const auto format = image_format_by_signature(bytes);
    if (!format) return tl::unexpected(AvatarError::Unsupported);
    if (!init_vips()) return tl::unexpected(AvatarError::Unreadable);

    // The one picture check, under the tighter bounds of a profile picture: a
    // header that names too many pixels is refused before any is decoded, and a
    // damaged or cut-short file is refused as well.
    if (auto checked = check_picture(bytes, kAvatarBounds); !checked)
        return tl::unexpected(checked.error().fault == PictureFault::TooLarge ? AvatarError::TooLarge
                                                                              : AvatarError::Unreadable);
    auto loaded = vips::load_picture(bytes, VIPS_ACCESS_RANDOM);
    if (!loaded) return tl::unexpected(AvatarError::Unreadable);
    Image img = std::move(*loaded);
    // Decoded in full into memory, which the square is cut from; a failure here
    // must not pass on a partly blank picture either.
    const auto tile_errors_before = g_tile_errors.load();
    if (!step(img, [](VipsImage* in, VipsImage** out) {
            *out = lib().image_copy_memory(in);
            return *out == nullptr ? -1 : 0;
        }) ||
        g_tile_errors.load() != tile_errors_before) {
        lib().error_clear();
        return tl::unexpected(AvatarError::Unreadable);
    }
    auto square = cut_square(img);
    img = Image();  // only the square is kept from here on
    if (!square) {
        lib().error_clear();
        return tl::unexpected(AvatarError::Unreadable);
    }
    return encode_avatar(*square);
}

tl::expected<std::vector<std::uint8_t>, AvatarError> encode_avatar(const RgbaSquare& square) {
    const auto side = static_cast<std::size_t>(std::max(square.side, 0));
    if (side == 0 || square.pixels.size() < side * side * 4) return tl::unexpected(AvatarError::Unreadable);
    if (!init_vips()) return tl::unexpected(AvatarError::Unreadable);
    Image img(lib().image_new_from_memory(square.pixels.data(), side * side * 4, square.side, square.side, 4,
                                          VIPS_FORMAT_UCHAR));
    bool ok = static_cast<bool>(img);
    ok = ok && step(img, [](VipsImage* in, VipsImage** out) {
        return lib().copy(in, out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    });
    // Scale with the colour premultiplied, so transparent pixels do not bleed
    // their hidden colour into the edges.
    ok = ok && step(img, [](VipsImage* in, VipsImage** out) { return lib().premultiply(in, out, nullptr); });
    const double scale = static_cast<double>(kAvatarSide) / square.side;
    ok = ok && step(img, [&](VipsImage* in, VipsImage** out) {
        return lib().resize(in, out, scale, "vscale", scale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
    });
    ok = ok && step(img, [](VipsImage* in, VipsImage** out) { return lib().unpremultiply(in, out, nullptr); });
    ok = ok && step(img, [](VipsImage* in, VipsImage** out) { return lib().cast_uchar(in, out, nullptr); });
    if (ok && (lib().image_get_width(img.get()) != kAvatarSide || lib().image_get_height(img.get()) != kAvatarSide)) {
        // A rounding step of the scaler can miss by a pixel; pad or trim around the centre.
        ok = step(img, [](VipsImage* in, VipsImage** out) {
            return lib().gravity(in, out, VIPS_COMPASS_DIRECTION_CENTRE, kAvatarSide, kAvatarSide, nullptr);
        });
    }
    void* buffer = nullptr;
    std::size_t length = 0;
    if (!ok || lib().image_get_bands(img.get()) != 4 ||
        lib().pngsave_buffer(img.get(), &buffer, &length, "strip", TRUE, nullptr) != 0) {
        lib().error_clear();
        return tl::unexpected(AvatarError::Unreadable);
    }
    const auto* begin = static_cast<const std::uint8_t*>(buffer);
    std::vector<std::uint8_t> png(begin, begin + length);
    g_free(buffer);
    return png;
}

}  // namespace larkspin::artwork
