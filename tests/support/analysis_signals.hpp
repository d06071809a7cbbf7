#pragma once
// Test signals for the audio analysers, made once per build by ffmpeg and sox
// (support/fixture_cache.hpp) as 32-bit float WAV files, with ffmpeg's own
// loudness measurement as the reference.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace larkspin::test {

// The folder holding every signal below; fails the calling test when a tool
// fails. Files:
//   sine1k_left.wav       1 kHz at 0 dBFS in the left channel of stereo, 48 kHz, 10 s
//   tone_<rate>.wav       997 Hz at -6 dBFS, stereo, 10 s, rate 22050/44100/48000/96000
//   pink_<rate>.wav       pink noise, stereo, 10 s, same rates
//   surround_lfe.wav      5.1 at 48 kHz, 10 s, with an LFE tone far louder than the rest
//   silence.wav           digital silence, stereo, 44.1 kHz, 30 s
//   clicks_<bpm>.wav      decaying 1.5 kHz clicks, mono, 44.1 kHz, 30 s, bpm 90/120/140
//   chord_c.wav, chord_am.wav   sine chords C4-E4-G4 and A3-C4-E4, mono, 44.1 kHz, 20 s
//   noise.wav             white noise, stereo, 44.1 kHz, 10 s
//   noise_16k.wav         the same noise through sox's steep low-pass at 16 kHz
std::filesystem::path analysis_signals();

// The interleaved float samples of a WAV file of the set, as ffmpeg decodes it.
std::vector<float> signal_samples(const std::string& name, int channels);

// ffmpeg's integrated loudness (filter ebur128) of a file of the set, in LUFS.
std::optional<double> ffmpeg_integrated_loudness(const std::string& name);

// The boxcar mono reduction the analysis feeds its tempo and key analysers with:
// frames averaged over channels, then groups of `factor` averaged.
std::vector<float> boxcar_mono(std::span<const float> interleaved, std::size_t channels, std::size_t factor);

// A 44.1 kHz file of the set reduced to mono at 11025 Hz by boxcar_mono.
std::vector<float> decimated_signal(const std::string& name, int channels);

}  // namespace larkspin::test
