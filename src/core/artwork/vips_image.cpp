#include "core/artwork/vips_image.hpp"

#include <array>
#include <atomic>
#include <mutex>

#include "core/artwork/image_library.hpp"

namespace larkspin::artwork {

namespace {

std::atomic<bool> g_vips_started{false};

// The loaders the program uses: those of its four picture formats (the GIF
// loader's class is "Nsgif" in current libraries, "Gif" in older ones), and the
// SVG loader for the covers it draws from its own documents (outside bytes never reach that
// one: they go through load_picture, which picks a loader by signature). Every
// other loader stays blocked, so that a call that lets the library guess the
// format can never reach a general-purpose one, which would read almost any file
// and leave temporary files outside the program's folders.
constexpr std::array<const char*, 6> kAllowedLoaders{
    "VipsForeignLoadJpeg", "VipsForeignLoadPng",  "VipsForeignLoadNsgif",
    "VipsForeignLoadGif",  "VipsForeignLoadWebp", "VipsForeignLoadSvg",
};

void allow_only_own_loaders() {
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignLoad", TRUE);
    for (const char* loader : kAllowedLoaders) vips_operation_block_set(loader, FALSE);
}

}  // namespace

void shut_down_image_library() {
    static std::once_flag once;
    if (!g_vips_started.load()) return;
    std::call_once(once, [] { vips_shutdown(); });
}

}  // namespace larkspin::artwork

namespace larkspin::artwork::vips {

void ensure_started() {
    static std::once_flag once;
    std::call_once(once, [] {
        vips_init("larkspin");
        vips_cache_set_max(0);
        // One thread per operation. With several, the library can lose the error
        // of a picture region that fails to decode (a damaged file then decodes
        // now and then, with that region black, more often the busier the
        // machine); with one, a damaged picture fails every time. Covers are
        // small, and the program runs several picture jobs side by side anyway,
        // so a pool of as many threads as cores per operation bought little.
        vips_concurrency_set(1);
        allow_only_own_loaders();
        g_vips_started.store(true);
    });
}

std::string take_error() {
    std::string text = vips_error_buffer();
    vips_error_clear();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::optional<std::vector<std::uint8_t>> pixels_of(VipsImage* image) {
    VipsRegion* region = vips_region_new(image);
    if (region == nullptr) return std::nullopt;
    VipsRect whole{0, 0, vips_image_get_width(image), vips_image_get_height(image)};
    std::optional<std::vector<std::uint8_t>> pixels;
    if (vips_region_prepare(region, &whole) == 0) {
        const auto row = static_cast<std::size_t>(VIPS_IMAGE_SIZEOF_LINE(image));
        pixels.emplace();
        pixels->reserve(row * static_cast<std::size_t>(whole.height));
        for (int y = 0; y < whole.height; ++y) {
            const auto* start = reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(region, 0, y));
            pixels->insert(pixels->end(), start, start + row);
        }
    }
    g_object_unref(region);
    return pixels;
}

}  // namespace larkspin::artwork::vips
