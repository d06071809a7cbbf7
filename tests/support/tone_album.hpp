#pragma once
// Albums of stereo tones (FLAC, one track per frequency, "01.flac" ...), made
// once per build in the fixture cache. The common one: three minute-long tones
// ("Tone 1" to "Tone 3" by Tester on "Tones", 48 kHz), long enough to be heard
// and moved about in while a loaded machine runs the commands slowly.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"

namespace larkspin::test {

// The tracks are "<title> 1", "<title> 2" ... by `artist` on `album`, numbered
// in order.
struct ToneAlbumRecipe {
    std::vector<int> frequencies;
    int seconds = 60;
    int sample_rate = 48000;
    std::string title = "Tone";
    std::string artist = "Tester";
    std::string album = "Tones";
};

inline constexpr const char* kToneAlbumScript = R"PY(
import subprocess, sys
freqs, seconds, rate, title, artist, album = sys.argv[1:7]
for i, freq in enumerate(freqs.split(',')):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i',
                    'sine=frequency=%s:duration=%s:sample_rate=%s' % (freq, seconds, rate), '-ac', '2',
                    '-metadata', 'title=%s %d' % (title, i + 1), '-metadata', 'artist=' + artist,
                    '-metadata', 'album=' + album, '-metadata', 'track=%d' % (i + 1), '%02d.flac' % (i + 1)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
)PY";

// The album's folder, cached under `name` (a literal, one per recipe: the name
// check reads it); an empty path, with the test failed, when it cannot be made.
inline std::filesystem::path made_tone_album(std::string_view name, const ToneAlbumRecipe& recipe) {
    std::string frequencies;
    for (const int f : recipe.frequencies) frequencies += (frequencies.empty() ? "" : ",") + std::to_string(f);
    const std::vector<std::string> argv = {"/usr/bin/python3", "-c", kToneAlbumScript, frequencies,
                                           std::to_string(recipe.seconds), std::to_string(recipe.sample_rate),
                                           recipe.title, recipe.artist, recipe.album};
    const auto made = cached_fixture(name, recipe_text({argv}),
                                     [&](const std::filesystem::path& dir) { return run_tool(argv, dir); });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

inline std::filesystem::path tone_album() {
    static const auto made = made_tone_album("player-process-library", {{440, 550, 660}});
    if (made.empty()) ADD_FAILURE() << "the tone album could not be made";
    return made;
}

}  // namespace larkspin::test
