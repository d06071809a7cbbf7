#pragma once
// What a private sound server's sink played, as a test hears it: its monitor
// recorded by parec (s16le stereo at 48 kHz) into a file, read back in blocks of
// 100 ms, each audible or not and with the frequency of its left channel counted
// from the zero crossings. Enough to tell which part of a tone file sounds.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/program.hpp"

namespace larkspin::test {

inline constexpr int kSinkRate = 48000;  // the null sink's own rate
inline constexpr int kToneBlockMs = 100;

struct ToneBlock {
    bool audible = false;  // its peak is above 0.05 of full scale
    double hz = 0;         // to 10 Hz
};

// Starts recording `sink`'s monitor into `capture` and waits until the first
// 0.8 s of silence arrived, so that what plays next is not lost to the
// recorder's own start. Null when parec did not start recording in 5 s.
std::unique_ptr<Program> record_sink(const std::string& sink, const std::filesystem::path& capture);

// The recording so far, block by block.
std::vector<ToneBlock> tone_blocks(const std::filesystem::path& capture);

// Milliseconds of the recording so far that sound.
int audible_ms(const std::filesystem::path& capture);

// The frequency most audible blocks from the `from`th on carry, to 10 Hz; 0
// when none sounds.
double main_frequency(const std::vector<ToneBlock>& blocks, std::size_t from = 0);

}  // namespace larkspin::test
