#pragma once
// MP4 files of each audio coding, made by ffmpeg once per build: lossy AAC,
// ALAC at 16 and 24 bits, FLAC in MP4, 24-bit PCM in a QuickTime file, a WAV
// file, and an ALAC file cut inside its sample entry and inside its first atom
// header. One second of a 44,100 Hz tone each.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/fixture_cache.hpp"

namespace larkspin::test {

inline constexpr const char* kMp4CodingsRecipe = R"PY(
import subprocess
def ff(name, *codec):
    subprocess.run(['ffmpeg', '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i',
                    'sine=duration=1:sample_rate=44100', *codec, name], check=True)
ff('aac.m4a', '-c:a', 'aac')
ff('alac16.m4a', '-c:a', 'alac', '-sample_fmt', 's16p')
ff('alac24.m4a', '-c:a', 'alac', '-sample_fmt', 's32p')
ff('flac.mp4', '-c:a', 'flac', '-strict', '-2')
ff('pcm24.mov', '-c:a', 'pcm_s24le')
ff('tone.wav', '-c:a', 'pcm_s16le')
data = open('alac16.m4a', 'rb').read()
open('alac-cut-in-entry.m4a', 'wb').write(data[:data.find(b'stsd') + 24])
open('alac-cut-in-header.m4a', 'wb').write(data[:6])
)PY";

// The folder of the set; empty (with a test failure) when it cannot be made.
inline std::filesystem::path mp4_codings() {
    static const auto made = python_fixture("mp4-codings", kMp4CodingsRecipe);
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

}  // namespace larkspin::test
