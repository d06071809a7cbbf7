#pragma once
// Setting the cover of one track from an image file the user picked: the image
// is embedded into the track's file as its front cover, kept in the profile's
// artwork cache under its content hash (with thumbnails), and linked to the
// track and its album in one transaction. And the re-read of the library folder
// that holds a track. Blocking: call on the blocking pool.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::audio {
class AudioEngine;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::library::edit {

// What the sniffed image is embedded and cached as.
struct CoverKind {
    std::string_view mime;       // "image/png"
    std::string_view extension;  // "png"
    bool operator==(const CoverKind&) const = default;
};

// With at least four bytes the content decides, in this order: JPEG (FF D8 FF),
// PNG (89 "PNG"), GIF ("GIF8"), BMP ("BM"), WebP ("RIFF", four bytes, "WEBP").
// Otherwise the name's ending (ASCII case ignored): .png, .webp, else JPEG.
CoverKind sniff_cover_kind(std::span<const std::uint8_t> bytes, std::string_view image_path);

// Answers nothing on success. An image larger than a file's picture block can
// hold is refused before it is read; an empty one with the coded "cover file is
// empty". A loaded track is paused first and stays paused. `engine` and `app`
// may be null.
tl::expected<void, AppError> update_track_cover(const AppState& state, audio::AudioEngine* engine,
                                                const framework::AppHandle* app, std::int64_t track_id,
                                                const std::string& image_path);

// Scans the whole library folder of the track again (not deep).
tl::expected<void, AppError> reread_track_folder(const AppState& state, const framework::AppHandle* app,
                                                 std::int64_t track_id);

}  // namespace larkspin::library::edit
