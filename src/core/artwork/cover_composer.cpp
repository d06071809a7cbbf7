/*
 * Builds square playlist covers and stores each as a JPEG named by its own hash. Pictures are
 * decoded to RGB, cropped and resampled to their cell, copied onto one canvas, shaded towards the
 * bottom, encoded, hashed and written. The mosaic and single-picture entries both end in
 * compose_cover, while the built-in vector picture is rendered straight to a canvas and skips the
 * shading. libvips works lazily, so decode errors can appear as late as the fetching of the
 * pixels. resize_cover, encode_jpeg and render_on_repeat_cover start the library and clear its
 * error text first, so that stale text is not reported as their failure.
 */
#include "core/artwork/cover_composer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "core/artwork/existing_path.hpp"
#include "core/artwork/picture_load.hpp"
#include "core/artwork/vips_image.hpp"
#include "core/base/atomic_write.hpp"
#include "core/hash/blake3.hpp"
#include "core/logging/log.hpp"

namespace larkspin::cover {
namespace {

using artwork::vips::Image;
using artwork::vips::lib;
using artwork::vips::step;

constexpr std::string_view kCoverLogTarget = "larkspin::smart_playlists";
// Written to all three channels. It stays visible only when compose_cover gets no pictures, since
// the grid and the strips each cover the whole canvas.
constexpr std::uint8_t kCanvasGrey = 18;

CoreError cover_audio_error(std::string text) { return CoreError(CoreError::Audio{std::move(text)}); }

std::string vips_failure(std::string_view fallback) {
    std::string message = artwork::vips::take_error();
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return message.empty() ? std::string(fallback) : message;
}

// 8-bit sRGB with three bands in memory; the alpha band is dropped, not blended.
tl::expected<Picture, std::string> to_picture(Image image) {
    // Only the header is read, so nothing large is allocated for a refused picture.
    if (auto bounded = artwork::vips::header_within_bounds(image.get()); !bounded)
        return tl::unexpected(std::move(bounded.error().message));
    // Colour conversion comes before the band count: grey with alpha has two bands before it and
    // four after, so the fourth can then be taken for alpha.
    bool ok = step(image, [](VipsImage* in, VipsImage** out) {
        return lib().colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
    });
    if (ok && lib().image_get_bands(image.get()) > 3) {
        ok = step(image, [](VipsImage* in, VipsImage** out) {
            return lib().extract_band(in, out, 0, "n", 3, nullptr);
        });
    }
    ok = ok && step(image, [](VipsImage* in, VipsImage** out) { return lib().cast_uchar(in, out, nullptr); });
    if (!ok || lib().image_get_bands(image.get()) != 3) return tl::unexpected(vips_failure("cannot convert to RGB"));
    auto pixels = artwork::vips::pixels_of(image.get());
    if (!pixels) return tl::unexpected(vips_failure("cannot decode pixels"));
    Picture picture;
    picture.width = static_cast<std::uint32_t>(lib().image_get_width(image.get()));
    picture.height = static_cast<std::uint32_t>(lib().image_get_height(image.get()));
    picture.rgb = std::move(*pixels);
    return picture;
}

// A view of RGB bytes as an image; the bytes must outlive it.
Image rgb_view(const std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height) {
    Image view(lib().image_new_from_memory(rgb.data(), rgb.size(), static_cast<int>(width), static_cast<int>(height),
                                           3, VIPS_FORMAT_UCHAR));
    // Raw memory has no colour meaning to the library, so the copy tags it as sRGB; the pixels
    // themselves are not duplicated.
    if (view) {
        step(view, [](VipsImage* in, VipsImage** out) {
            return lib().copy(in, out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
        });
    }
    return view;
}

// Converting a float outside the target's range is undefined in C++, so both ends are caught
// first. The negated test also sends NaN to 0; fractions are cut off, 166.4 giving 166.
std::uint32_t saturating_u32(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= static_cast<float>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

// Copies row by row without clipping, so the cell has to fit at its position. For x0 = y0 = 320
// the first byte lands at (320 * 640 + 320) * 3 = 615360.
void place(std::vector<std::uint8_t>& canvas, const Picture& cell, std::uint32_t x0, std::uint32_t y0) {
    for (std::uint32_t y = 0; y < cell.height; ++y) {
        std::memcpy(canvas.data() + (static_cast<std::size_t>(y0 + y) * kCoverSide + x0) * 3,
                    cell.rgb.data() + static_cast<std::size_t>(y) * cell.width * 3, static_cast<std::size_t>(cell.width) * 3);
    }
}

// Hashes the encoded bytes, not the pixels, so a change of quality or encoder settings can also
// change the file name.
std::string cover_hash_of(const std::vector<std::uint8_t>& jpeg) {
    return blake3::hex(blake3::hash(std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size())));
}

}  // namespace

// The decoder follows the file's first bytes, not its extension: the metadata
// artwork store names every picture "<hash>.jpg" whatever it holds, so going by
// the name would skip a stored PNG artist picture as undecodable.
tl::expected<Picture, std::string> decode_input(const std::filesystem::path& file) {
    auto image = artwork::vips::load_picture_file(file, VIPS_ACCESS_SEQUENTIAL);
    if (!image) return tl::unexpected(std::move(image.error()));
    return to_picture(std::move(*image));
}

tl::expected<Picture, std::string> decode_bytes(std::span<const std::uint8_t> bytes) {
    auto image = artwork::vips::load_picture(bytes, VIPS_ACCESS_SEQUENTIAL);
    if (!image) return tl::unexpected(std::move(image.error()));
    return to_picture(std::move(*image));
}

// Cuts the largest centred area with the cell's proportions, then scales it. A 1000 x 500 source
// for a 320 x 320 cell has aspect 2 against 1, so the crop is 500 x 500 from x = 250. h is a
// divisor and must not be 0.
tl::expected<Picture, CoreError> resize_cover(const Picture& source, std::uint32_t w, std::uint32_t h) {
    // An empty side would divide by zero or leave std::clamp with a lower bound above its upper
    // one.
    if (source.width == 0 || source.height == 0) return tl::unexpected(cover_audio_error("smart cover: empty source image"));
    if (auto started = artwork::vips::ensure_started(); !started)
        return tl::unexpected(cover_audio_error("smart cover: " + started.error()));
    lib().error_clear();
    const float cell_aspect = static_cast<float>(w) / static_cast<float>(h);
    const float source_aspect = static_cast<float>(source.width) / static_cast<float>(source.height);
    std::uint32_t crop_w = source.width;
    std::uint32_t crop_h = source.height;
    if (source_aspect > cell_aspect) {
        crop_w = saturating_u32(static_cast<float>(source.height) * cell_aspect);
    } else {
        crop_h = saturating_u32(static_cast<float>(source.width) / cell_aspect);
    }
    // A very flat source can truncate to nothing: height 1 at a cell aspect of 0.5 gives 0
    // columns, raised to 1 here. The upper bound catches float rounding past the source.
    crop_w = std::clamp<std::uint32_t>(crop_w, 1, source.width);
    crop_h = std::clamp<std::uint32_t>(crop_h, 1, source.height);
    const std::uint32_t x0 = (source.width - crop_w) / 2;
    const std::uint32_t y0 = (source.height - crop_h) / 2;

    Image image = rgb_view(source.rgb, source.width, source.height);
    bool ok = static_cast<bool>(image) && step(image, [&](VipsImage* in, VipsImage** out) {
                  return lib().extract_area(in, out, static_cast<int>(x0), static_cast<int>(y0),
                                            static_cast<int>(crop_w), static_cast<int>(crop_h), nullptr);
              });
    if (!ok) return tl::unexpected(cover_audio_error("smart cover: fir from src: " + vips_failure("crop failed")));
    // A plain convolution on both axes (no box pre-shrink): the filter widens by
    // the scale factor when shrinking.
    const double hscale = static_cast<double>(w) / crop_w;
    const double vscale = static_cast<double>(h) / crop_h;
    ok = step(image, [&](VipsImage* in, VipsImage** out) {
        return lib().resize(in, out, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LANCZOS3, "gap", 0.0, nullptr);
    });
    // Rounding in the resampler can leave a side one pixel off; the edge is copied.
    ok = ok && step(image, [&](VipsImage* in, VipsImage** out) {
        return lib().embed(in, out, 0, 0, static_cast<int>(w), static_cast<int>(h), "extend", VIPS_EXTEND_COPY,
                           nullptr);
    });
    ok = ok && step(image, [](VipsImage* in, VipsImage** out) { return lib().cast_uchar(in, out, nullptr); });
    if (!ok) return tl::unexpected(cover_audio_error("smart cover: resize: " + vips_failure("resampling failed")));
    auto pixels = artwork::vips::pixels_of(image.get());
    if (!pixels) return tl::unexpected(cover_audio_error("smart cover: resize: " + vips_failure("resampling failed")));
    Picture cell{w, h, std::move(*pixels)};
    // place copies by width and height alone, so a buffer of another size must not leave this
    // function.
    if (cell.rgb.size() != static_cast<std::size_t>(w) * h * 3)
        return tl::unexpected(cover_audio_error("smart cover: rebuild ImageBuffer"));
    return cell;
}

// The shade grows with the square of the distance below the 60 % line, so it sets in softly. At
// height 640 it starts at row 384; row 512 has t = 0.5 and factor 1 - 0.55 * 0.25 = 0.8625,
// turning 200 into 172.
void darken_bottom(std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height) {
    const float full = static_cast<float>(height);
    const float start = 0.6f * full;
    for (auto y = static_cast<std::uint32_t>(start); y < height; ++y) {
        // The first row can lie above the fractional start, as row 0 does for height 1 (start
        // 0.6); the clamp turns its negative t into 0.
        const float t = std::clamp((static_cast<float>(y) - start) / (full - start), 0.0f, 1.0f);
        const float factor = 1.0f - std::min(0.55f * (t * t), 0.55f);
        std::uint8_t* row = rgb.data() + static_cast<std::size_t>(y) * width * 3;
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * 3; ++i) {
            row[i] = static_cast<std::uint8_t>(std::clamp(static_cast<float>(row[i]) * factor, 0.0f, 255.0f));
        }
    }
}

// Expects a full kCoverSide x kCoverSide RGB canvas, as the view takes its dimensions from the
// constant and not from the caller.
tl::expected<std::vector<std::uint8_t>, CoreError> encode_jpeg(const std::vector<std::uint8_t>& canvas) {
    if (auto started = artwork::vips::ensure_started(); !started)
        return tl::unexpected(cover_audio_error("smart cover encode: " + started.error()));
    lib().error_clear();
    Image image = rgb_view(canvas, kCoverSide, kCoverSide);
    void* buffer = nullptr;
    std::size_t length = 0;
    // The strip option keeps metadata out of the file, so it has no part in the hash.
    if (!image || lib().jpegsave_buffer(image.get(), &buffer, &length, "Q", kCoverQuality, "strip", TRUE, nullptr) != 0)
        return tl::unexpected(cover_audio_error("smart cover encode: " + vips_failure("jpeg encoding failed")));
    std::vector<std::uint8_t> jpeg;
    jpeg.reserve(std::max<std::size_t>(length, 98304));
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    jpeg.assign(data, data + length);
    // The library leaves this GLib-allocated buffer to the caller, so it is freed once its bytes
    // are copied.
    g_free(buffer);
    return jpeg;
}

// An empty list is no error: it yields the plain grey canvas, shaded. One picture that cannot be
// resized fails the whole cover, before anything is written.
tl::expected<std::string, CoreError> compose_cover(const std::vector<Picture>& pictures,
                                                   const std::filesystem::path& cover_folder) {
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(kCoverSide) * kCoverSide * 3, kCanvasGrey);
    const std::size_t n = pictures.size();
    if (n >= 4) {
        constexpr std::uint32_t half = kCoverSide / 2;
        for (std::size_t i = 0; i < 4; ++i) {
            auto cell = resize_cover(pictures[i], half, half);
            if (!cell) return tl::unexpected(cell.error());
            // Column i % 2 and row i / 2 fill the grid row by row: picture 1 goes to (320, 0),
            // picture 2 to (0, 320).
            place(canvas, *cell, static_cast<std::uint32_t>(i % 2) * half, static_cast<std::uint32_t>(i / 2) * half);
        }
    } else if (n > 0) {
        const auto strip = kCoverSide / static_cast<std::uint32_t>(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto x = static_cast<std::uint32_t>(i) * strip;
            // The last strip takes what the division leaves: three pictures get 213, 213 and 214
            // columns at x = 0, 213 and 426.
            const auto width = i + 1 == n ? kCoverSide - x : strip;
            auto cell = resize_cover(pictures[i], width, kCoverSide);
            if (!cell) return tl::unexpected(cell.error());
            place(canvas, *cell, x, 0);
        }
    }
    // Shading after all cells are placed makes one gradient over the whole cover instead of one
    // for each cell.
    darken_bottom(canvas, kCoverSide, kCoverSide);
    auto jpeg = encode_jpeg(canvas);
    if (!jpeg) return tl::unexpected(jpeg.error());
    std::string hash = cover_hash_of(*jpeg);
    if (auto written = atomic_write::write_bytes(artwork::jpg_path(cover_folder, hash), *jpeg); !written) {
        return tl::unexpected(CoreError::other("cover write to the artwork cache (" + cover_folder.string() +
                                               "): " + written.error().message));
    }
    return hash;
}

// A list of one takes the strip branch with a width of 640, so the picture fills the canvas.
tl::expected<std::string, CoreError> compose_single_cover(const Picture& picture,
                                                          const std::filesystem::path& cover_folder) {
    return compose_cover({picture}, cover_folder);
}

// Picks paths in the order given, drops repeats, then decodes. From a, a, b, c, d, e it keeps a to
// d; if b fails to decode, three strips remain and e is not tried.
tl::expected<std::string, CoreError> compose_mosaic_cover(const std::vector<std::filesystem::path>& files,
                                                          const std::filesystem::path& cover_folder) {
    std::unordered_set<std::string> seen;
    std::vector<std::filesystem::path> kept;
    for (const auto& file : files) {
        if (kept.size() == 4) break;
        // Repeats are found by the path's text, so two spellings of one file count as two.
        if (seen.insert(file.string()).second) kept.push_back(file);
    }
    std::vector<Picture> pictures;
    for (const auto& file : kept) {
        auto picture = decode_input(file);
        if (!picture) {
            log::warn(kCoverLogTarget, "smart cover: skip undecodable input",
                      {{"path", file.string()}, {"err", picture.error()}});
            continue;
        }
        pictures.push_back(std::move(*picture));
    }
    // Without this check compose_cover would store an empty grey cover as a success.
    if (pictures.empty()) return tl::unexpected(cover_audio_error("smart cover: no decodable input images"));
    return compose_cover(pictures, cover_folder);
}

tl::expected<std::string, CoreError> render_on_repeat_cover(const std::filesystem::path& cover_folder) {
    if (auto started = artwork::vips::ensure_started(); !started)
        return tl::unexpected(cover_audio_error("on repeat: " + started.error()));
    lib().error_clear();
    // The view points at a string literal, so the document outlives the lazily rendered image. The
    // const_cast below is there for the loader's non-const parameter.
    const std::string_view svg = on_repeat_svg();
    Image image;
    // 640 / max(500, 500): the document fills the canvas exactly.
    if (lib().svgload_buffer(const_cast<char*>(svg.data()), svg.size(), image.out(), "scale", 1.28, nullptr) != 0 ||
        !image)
        return tl::unexpected(cover_audio_error("on repeat: parse SVG: " + vips_failure("unreadable document")));
    // Pins the size to the canvas that encode_jpeg assumes, whatever the renderer rounds to.
    bool ok = step(image, [](VipsImage* in, VipsImage** out) {
        return lib().embed(in, out, 0, 0, static_cast<int>(kCoverSide), static_cast<int>(kCoverSide), nullptr);
    });
    // The document paints every pixel opaquely, so dropping alpha loses nothing.
    ok = ok && step(image, [](VipsImage* in, VipsImage** out) {
        return lib().extract_band(in, out, 0, "n", 3, nullptr);
    });
    ok = ok && step(image, [](VipsImage* in, VipsImage** out) { return lib().cast_uchar(in, out, nullptr); });
    auto pixels = ok ? artwork::vips::pixels_of(image.get()) : std::nullopt;
    if (!pixels) return tl::unexpected(cover_audio_error("on repeat: allocate pixmap"));
    const std::vector<std::uint8_t> canvas = std::move(*pixels);
    auto jpeg = encode_jpeg(canvas);
    if (!jpeg) return tl::unexpected(jpeg.error());
    std::string hash = cover_hash_of(*jpeg);
    if (auto written = atomic_write::write_bytes(cover_folder / (hash + ".jpg"), *jpeg); !written)
        return tl::unexpected(cover_audio_error("smart cover write: " + written.error().message));
    return hash;
}

// The scale of 1.28 in render_on_repeat_cover depends on the 500 x 500 size, so the two change
// together. The literal needs its own delimiter because attributes such as fill="url(#bg)" contain
// a closing parenthesis followed by a quote, which would end a plain raw string there. An edit
// that alters the rendering can also lead to a new file name.
std::string_view on_repeat_svg() {
    return R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="500" height="500" viewBox="0 0 500 500">
  <defs>
    <linearGradient id="bg" x1="0%" y1="0%" x2="100%" y2="100%">
      <stop offset="0%" stop-color="#240c47"/>
      <stop offset="100%" stop-color="#0d041a"/>
    </linearGradient>
    <linearGradient id="infGrad" x1="0%" y1="0%" x2="100%" y2="100%">
      <stop offset="0%" stop-color="#ff3377"/>
      <stop offset="50%" stop-color="#9933ff"/>
      <stop offset="100%" stop-color="#33ccff"/>
    </linearGradient>
    <filter id="glow" x="-20%" y="-20%" width="140%" height="140%">
      <feGaussianBlur in="SourceGraphic" stdDeviation="15" result="blur"/>
      <feComponentTransfer in="blur" result="glow1">
        <feFuncA type="linear" slope="0.8"/>
      </feComponentTransfer>
      <feMerge>
        <feMergeNode in="glow1"/>
        <feMergeNode in="SourceGraphic"/>
      </feMerge>
    </filter>
  </defs>
  <rect x="0" y="0" width="500" height="500" fill="url(#bg)"/>
  <g fill="#ffffff" fill-opacity="0.04">
    <rect x="80" y="190" width="20" height="60" rx="10"/>
    <rect x="120" y="150" width="20" height="140" rx="10"/>
    <rect x="160" y="80" width="20" height="280" rx="10"/>
    <rect x="200" y="130" width="20" height="180" rx="10"/>
    <rect x="240" y="60" width="20" height="320" rx="10"/>
    <rect x="280" y="120" width="20" height="200" rx="10"/>
    <rect x="320" y="90" width="20" height="260" rx="10"/>
    <rect x="360" y="160" width="20" height="120" rx="10"/>
    <rect x="400" y="200" width="20" height="40" rx="10"/>
  </g>
  <g filter="url(#glow)">
    <path d="M 130 250 C 130 160 250 160 250 250 C 250 340 370 340 370 250 C 370 160 250 160 250 250 C 250 340 130 340 130 250 Z" fill="none" stroke="url(#infGrad)" stroke-width="40" stroke-linecap="round" stroke-linejoin="round"/>
  </g>
  <path d="M 130 250 C 130 160 250 160 250 250 C 250 340 370 340 370 250 C 370 160 250 160 250 250 C 250 340 130 340 130 250 Z" fill="none" stroke="#ffffff" stroke-width="4" opacity="0.5" stroke-linecap="round" stroke-linejoin="round"/>
</svg>
)SVG";
}

}  // namespace larkspin::cover
