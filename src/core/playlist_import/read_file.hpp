#pragma once
// Reading a playlist file that the user picked: the reader is chosen by the
// file's extension, the bytes are decoded whatever their encoding, and every
// failure comes back as the text the import command answers.
#include <cstdint>
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "core/playlist_import/import_entry.hpp"

namespace larkspin::playlist_import {

// Files above this size are refused (one byte more is read to tell).
inline constexpr std::uint64_t kMaxPlaylistFileBytes = 16'777'216;

// Blocking; touches nothing but the file.
tl::expected<ParsedPlaylist, std::string> read_playlist_file(const std::filesystem::path& path);

}  // namespace larkspin::playlist_import
