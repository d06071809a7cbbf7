#pragma once
// Three minute-long stereo tones of one album ("Tone 1" to "Tone 3" by Tester on
// "Tones", FLAC, 48 kHz), long enough to be heard and moved about in while a
// loaded machine runs the commands slowly. Made once per build.
#include <filesystem>

#include <gtest/gtest.h>

#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"

namespace larkspin::test {

inline constexpr const char* kToneAlbumScript = R"PY(
import subprocess
for i, freq in enumerate([440, 550, 660]):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i',
                    'sine=frequency=%d:duration=60:sample_rate=48000' % freq, '-ac', '2',
                    '-metadata', 'title=Tone %d' % (i + 1), '-metadata', 'artist=Tester',
                    '-metadata', 'album=Tones', '-metadata', 'track=%d' % (i + 1), '%02d.flac' % (i + 1)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
)PY";

inline std::filesystem::path tone_album() {
    static const auto made = cached_fixture("player-process-library", kToneAlbumScript, [](const std::filesystem::path& dir) {
        return run_tool({"/usr/bin/python3", "-c", kToneAlbumScript}, dir);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

}  // namespace larkspin::test
