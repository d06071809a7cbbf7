#pragma once
// Setting the cover of one track from an image file the user picked: the image
// is embedded into the track's file as its front cover, kept in the profile's
// artwork cache under its content hash (with thumbnails), and linked to the
// track and its album in one transaction, which also stores the rewritten
// file's new stamp. And the re-read of the library folder that holds a track.
// Blocking: call on the blocking pool.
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

// What the image is, from its bytes alone: JPEG, PNG, GIF or WebP by their
// signatures, or a BMP with a whole header. None for anything else, whatever its
// name says: a file that is not a picture is never embedded or cached.
namespace image_kind {
std::optional<CoverKind> sniff(std::span<const std::uint8_t> bytes);
}

// Answers nothing on success. Anything but a regular file is refused unread
// ("cover read failed: ..."), an image larger than a file's picture block can
// hold before it is read, an empty one with the coded "cover file is empty", and
// bytes that are no picture with the coded UnsupportedImage; nothing is embedded,
// cached or linked then. A loaded track is paused first and stays paused. `engine` and `app`
// may be null.
tl::expected<void, AppError> update_track_cover(const AppState& state, audio::AudioEngine* engine,
                                                const framework::AppHandle* app, std::int64_t track_id,
                                                const std::string& image_path);

// Scans the whole library folder of the track again (not deep).
tl::expected<void, AppError> reread_track_folder(const AppState& state, const framework::AppHandle* app,
                                                 std::int64_t track_id);

}  // namespace larkspin::library::edit
