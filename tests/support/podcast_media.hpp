#pragma once
// Podcast media made once per build and cached: episodes in each format a
// download keeps, with answers that are not audio, and MP3 files whose ID3
// chapters mutagen wrote. Failures to make them fail the calling test.
#include <filesystem>

namespace larkspin::test {

// ep.mp3, ep.m4a, ep.ogg, ep.flac and ep.wav (2 s of a 440 Hz sine by ffmpeg),
// page.html (an HTML page) and tiny.mp3 (ten bytes).
std::filesystem::path podcast_episode_files();

// plain.mp3 (1 s, no tag); v23.mp3 and v24.mp3, the same with chapters in that
// tag version: "Opening" at 0, "Middle" at 30 s, "Ünd  more" at 90.5 s (UTF-16),
// an untitled one at 5 s and a table of contents; late.mp3, the v2.4 chapters
// after a 3 MiB picture.
std::filesystem::path podcast_chapter_files();

}  // namespace larkspin::test
