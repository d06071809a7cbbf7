#pragma once
// A WavPack file whose header the tag reader cannot take a length from: a
// three-second 44 kHz stereo tone made by ffmpeg, its length marked unknown, the
// rate field of every block saying 44.1 kHz (the stream's own rate sub-block
// still says 44 kHz), and the file cut inside the header of its last block, so
// the search for the last block finds no length either. Made once per build.
//
// The folder holds header_without_length.wv and header_without_length.ms, the
// length in milliseconds of its whole blocks at 44 kHz, as decimal text.
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/fixture_cache.hpp"
#include "support/program.hpp"

namespace larkspin::test {

inline constexpr const char* kDamagedWavpackScript = R"PY(
import subprocess
subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=3:sample_rate=44000',
                '-ac', '2', '-c:a', 'wavpack', 'tone.wv'], check=True)
data = bytearray(open('tone.wv', 'rb').read())
blocks, at = [], 0
while at + 32 <= len(data) and data[at:at + 4] == b'wvpk':
    blocks.append(at)
    flags = int.from_bytes(data[at + 24:at + 28], 'little')
    data[at + 24:at + 28] = ((flags & ~(0xF << 23)) | (9 << 23)).to_bytes(4, 'little')
    at += int.from_bytes(data[at + 4:at + 8], 'little') + 8
assert len(blocks) >= 3
data[blocks[0] + 12:blocks[0] + 16] = b'\xff\xff\xff\xff'
frames = sum(int.from_bytes(data[b + 20:b + 24], 'little') for b in blocks[:-1])
open('header_without_length.wv', 'wb').write(bytes(data[:blocks[-1] + 16]))
open('header_without_length.ms', 'w').write(str(frames * 1000 // 44000))
import os
os.remove('tone.wv')
)PY";

inline std::filesystem::path damaged_wavpack_folder() {
    static const auto made = python_fixture("damaged-wavpack", kDamagedWavpackScript);
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

// The length of header_without_length.wv's whole blocks, in milliseconds.
inline std::uint64_t damaged_wavpack_whole_ms() {
    return std::stoull(read_text(damaged_wavpack_folder() / "header_without_length.ms"));
}

}  // namespace larkspin::test
