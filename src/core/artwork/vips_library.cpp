#include "core/artwork/vips_library.hpp"

#include <stdlib.h>

#include <array>
#include <atomic>
#include <mutex>

#include <fmt/format.h>

#include "core/artwork/image_library.hpp"
#include "core/base/loaded_library.hpp"
#include "core/logging/log.hpp"

namespace larkspin::artwork::vips {
namespace {

// The file name the build linked against (its SONAME), so the opened library is
// the one whose header the program was compiled with.
constexpr const char* kLibraryName = LARKSPIN_VIPS_SONAME;
constexpr std::string_view kLogTarget = "larkspin::artwork";

std::atomic<bool> g_started{false};

// The library's start sets VIPSHOME to the prefix it guesses when the variable is
// unset, and that setenv, on whichever picture worker starts the library first,
// races every other thread's getenv and the environment each child process is
// started with (setenv may move the whole table). Set here, as the program loads
// and before anything starts a thread, it is found set and the environment is
// never changed later. The prefix is the installation's own, as the library
// guesses it; a value the user gave is kept.
[[maybe_unused]] const bool g_home_set = ::setenv("VIPSHOME", LARKSPIN_VIPS_PREFIX, 0) == 0;

// The loaders the program uses: those of its four picture formats (the GIF
// loader's class is "Nsgif" in current libraries, "Gif" in older ones), the TIFF
// loader for the artwork cache's own TIFF files (load_picture_file), and the
// SVG loader for the covers it draws from its own documents (outside bytes never reach that
// one: they go through load_picture, which picks a loader by signature). Every
// other loader stays blocked, so that a call that lets the library guess the
// format can never reach a general-purpose one, which would read almost any file
// and leave temporary files outside the program's folders.
constexpr std::array<const char*, 7> kAllowedLoaders{
    "VipsForeignLoadJpeg", "VipsForeignLoadPng",  "VipsForeignLoadNsgif", "VipsForeignLoadGif",
    "VipsForeignLoadWebp", "VipsForeignLoadTiff", "VipsForeignLoadSvg",
};

tl::expected<Library, std::string> look_up_all(void* handle) {
    Library lib;
    std::string missing;
    base::look_up(handle, "vips_init", lib.init, missing);
    base::look_up(handle, "vips_shutdown", lib.shutdown, missing);
    base::look_up(handle, "vips_cache_set_max", lib.cache_set_max, missing);
    base::look_up(handle, "vips_concurrency_set", lib.concurrency_set, missing);
    base::look_up(handle, "vips_block_untrusted_set", lib.block_untrusted_set, missing);
    base::look_up(handle, "vips_operation_block_set", lib.operation_block_set, missing);
    base::look_up(handle, "vips_error_buffer", lib.error_buffer, missing);
    base::look_up(handle, "vips_error_clear", lib.error_clear, missing);
    base::look_up(handle, "vips_image_new_from_memory", lib.image_new_from_memory, missing);
    base::look_up(handle, "vips_image_new_from_memory_copy", lib.image_new_from_memory_copy, missing);
    base::look_up(handle, "vips_image_copy_memory", lib.image_copy_memory, missing);
    base::look_up(handle, "vips_image_get_width", lib.image_get_width, missing);
    base::look_up(handle, "vips_image_get_height", lib.image_get_height, missing);
    base::look_up(handle, "vips_image_get_bands", lib.image_get_bands, missing);
    base::look_up(handle, "vips_image_get_format", lib.image_get_format, missing);
    base::look_up(handle, "vips_image_hasalpha", lib.image_hasalpha, missing);
    base::look_up(handle, "vips_format_sizeof", lib.format_sizeof, missing);
    base::look_up(handle, "vips_image_set_progress", lib.image_set_progress, missing);
    base::look_up(handle, "vips_image_set_kill", lib.image_set_kill, missing);
    base::look_up(handle, "vips_region_new", lib.region_new, missing);
    base::look_up(handle, "vips_region_prepare", lib.region_prepare, missing);
    base::look_up(handle, "vips_pngload", lib.pngload, missing);
    base::look_up(handle, "vips_jpegload", lib.jpegload, missing);
    base::look_up(handle, "vips_gifload", lib.gifload, missing);
    base::look_up(handle, "vips_webpload", lib.webpload, missing);
    base::look_up(handle, "vips_tiffload", lib.tiffload, missing);
    base::look_up(handle, "vips_pngload_buffer", lib.pngload_buffer, missing);
    base::look_up(handle, "vips_jpegload_buffer", lib.jpegload_buffer, missing);
    base::look_up(handle, "vips_gifload_buffer", lib.gifload_buffer, missing);
    base::look_up(handle, "vips_webpload_buffer", lib.webpload_buffer, missing);
    base::look_up(handle, "vips_svgload_buffer", lib.svgload_buffer, missing);
    base::look_up(handle, "vips_jpegsave_buffer", lib.jpegsave_buffer, missing);
    base::look_up(handle, "vips_pngsave_buffer", lib.pngsave_buffer, missing);
    base::look_up(handle, "vips_autorot", lib.autorot, missing);
    base::look_up(handle, "vips_bandjoin_const1", lib.bandjoin_const1, missing);
    base::look_up(handle, "vips_cast_uchar", lib.cast_uchar, missing);
    base::look_up(handle, "vips_colourspace", lib.colourspace, missing);
    base::look_up(handle, "vips_copy", lib.copy, missing);
    base::look_up(handle, "vips_embed", lib.embed, missing);
    base::look_up(handle, "vips_extract_area", lib.extract_area, missing);
    base::look_up(handle, "vips_extract_band", lib.extract_band, missing);
    base::look_up(handle, "vips_gravity", lib.gravity, missing);
    base::look_up(handle, "vips_premultiply", lib.premultiply, missing);
    base::look_up(handle, "vips_unpremultiply", lib.unpremultiply, missing);
    base::look_up(handle, "vips_resize", lib.resize, missing);
    if (!missing.empty())
        return tl::unexpected(fmt::format("the image library {} has no function {}", kLibraryName, missing));
    return lib;
}

void allow_only_own_loaders(const Library& lib) {
    lib.block_untrusted_set(TRUE);
    lib.operation_block_set("VipsForeignLoad", TRUE);
    for (const char* loader : kAllowedLoaders) lib.operation_block_set(loader, FALSE);
}

tl::expected<void, std::string> start(const Library& lib) {
    if (lib.init("larkspin") != 0) {
        const char* why = lib.error_buffer();
        return tl::unexpected(fmt::format("the image library could not start: {}", why ? why : kLibraryName));
    }
    lib.cache_set_max(0);
    // One thread per operation. With several, the library can lose the error
    // of a picture region that fails to decode (a damaged file then decodes
    // now and then, with that region black, more often the busier the
    // machine); with one, a damaged picture fails every time. Covers are
    // small, and the program runs several picture jobs side by side anyway,
    // so a pool of as many threads as cores per operation bought little.
    lib.concurrency_set(1);
    allow_only_own_loaders(lib);
    return {};
}

tl::expected<Library, std::string> open_library() {
    // Never closed: the library keeps process-wide state (its type registry, its
    // worker threads) that only shut_down_image_library or the end of the process
    // lets go of.
    auto handle = base::open_loaded_library(kLibraryName, "the image library");
    if (!handle) return tl::unexpected(handle.error());
    auto lib = look_up_all(*handle);
    if (!lib) return lib;
    if (auto started = start(*lib); !started) return tl::unexpected(started.error());
    g_started.store(true);
    return lib;
}

tl::expected<Library, std::string> open_library_or_say_why() {
    auto lib = open_library();
    // Said once: every picture operation fails from here on, most of them with
    // an error of their own that has no room for this reason.
    if (!lib) log::warn(kLogTarget, "no pictures can be decoded or encoded", {{"error", lib.error()}});
    return lib;
}

}  // namespace

const tl::expected<Library, std::string>& library() {
    static const tl::expected<Library, std::string> opened = open_library_or_say_why();
    return opened;
}

bool library_started() { return g_started.load(); }

}  // namespace larkspin::artwork::vips

namespace larkspin::artwork {

std::string_view image_library_file() { return vips::kLibraryName; }

void shut_down_image_library() {
    static std::once_flag once;
    if (!vips::library_started()) return;
    std::call_once(once, [] { vips::library()->shutdown(); });
}

}  // namespace larkspin::artwork
