#pragma once
// Audio fixtures made by the real tools (ffmpeg, sox, opusenc, flac) in a test's
// temporary folder, and ffmpeg's own decoding of a file as the reference.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace larkspin::test {

// Runs a tool to completion (argv[0] looked up on PATH) in `cwd` (empty: the
// test's own); answers whether it exited with 0. Its output is discarded unless it
// fails, when it is printed.
bool run_tool(const std::vector<std::string>& argv, const std::filesystem::path& cwd = {});

// ffmpeg's decoding of `file` as interleaved 32-bit floats with `channels`
// channels (and `rate` when given); `decoder` forces ffmpeg's decoder (e.g.
// "libopus"). Empty when ffmpeg fails.
std::vector<float> ffmpeg_decode(const std::filesystem::path& file, int channels, std::optional<int> rate = std::nullopt,
                                 std::optional<std::string> decoder = std::nullopt);
// The same decoding kept per build for the file's content (support/fixture_cache.hpp),
// for files that are the same in every run, such as shared fixtures.
std::vector<float> cached_ffmpeg_decode(const std::filesystem::path& file, int channels,
                                        std::optional<int> rate = std::nullopt,
                                        std::optional<std::string> decoder = std::nullopt);

// A sine tone file made by sox: `seconds` long, `rate` Hz, `channels` channels
// (each channel one semitone-ish apart so channel mix-ups show), amplitude 0.5.
bool make_sine(const std::filesystem::path& file, int rate, int channels, double seconds, const std::string& extra = {});
// The sox command line make_sine runs.
std::vector<std::string> sine_command(const std::filesystem::path& file, int rate, int channels, double seconds,
                                      const std::string& extra = {});

}  // namespace larkspin::test
