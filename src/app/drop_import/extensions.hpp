#pragma once
// The kinds of file that travel with dropped audio: lyrics files beside a track
// and pictures inside a dropped folder.
#include <array>
#include <filesystem>
#include <span>
#include <string_view>

namespace larkspin::drop_import {

inline constexpr std::array<std::string_view, 2> kLyricsExtensions = {"lrc", "ttml"};
inline constexpr std::array<std::string_view, 7> kImageExtensions = {"jpg", "jpeg", "png", "webp",
                                                                     "bmp", "gif", "tiff"};

// True when the path's extension is valid UTF-8 and equals one of `extensions`
// (given in lower case) without regard to ASCII letter case.
bool has_extension_in(const std::filesystem::path& path, std::span<const std::string_view> extensions);

}  // namespace larkspin::drop_import
