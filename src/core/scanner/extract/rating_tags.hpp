#pragma once
// The rating inside an audio file's own tags: written after the interface rates
// a track, and read back to check that the write landed. One rewrite of a file
// at a time, process-wide (the tag writers' per-file lock). Blocking file work:
// call on the blocking pool.
//
// These are the tag layer's rating update and rating reader; they live here,
// beside the scanner's other tag writers, and not in core/tagio, because they
// go through TagLib, whose one home is this module.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::scanner::extract {

inline constexpr std::string_view kUnrecognisedRatingContainer = "unrecognised audio container";

// The byte to store (1..255), or none to remove the rating.
using RatingUpdate = std::optional<std::uint8_t>;

// Writes the rating through the tag writers (apply_edit_to_file): an ID3v2 tag
// (MP3, raw AAC, WAV, AIFF, DSF) gets one "POPM" frame (empty e-mail, rating byte,
// counter 0) after every old one is removed; Vorbis comments (FLAC, Ogg), MP4 (a
// freeform "com.apple.iTunes" item) and APE tags get one "RATING" item holding
// the value times 100 / 255, rounded down but at least 6, after the old ones are
// removed. Removing the rating only deletes those items. Refuses DSDIFF and the
// containers the writers refuse, and unrecognised files; passes on open and save
// failures as text.
tl::expected<void, std::string> write_rating(const std::filesystem::path& path, RatingUpdate rating);

// The rating the file's tags hold (the POPM byte, or a "RATING" percentage as a
// byte), none when they hold none; the error text when the file or its tags
// cannot be read.
tl::expected<std::optional<std::uint8_t>, std::string> read_rating(const std::filesystem::path& path);

// The "RATING" text of a byte: value * 100 / 255, at least 6.
std::string rating_percent(std::uint8_t value);

}  // namespace larkspin::scanner::extract
