#pragma once
// Files for the tag workshop's tests, made once per build by ffmpeg: an MP3
// with an album artist and a FLAC with MusicBrainz identifiers, both with the
// same title, artist, album, year and genre.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"

namespace larkspin::test {

inline constexpr const char* kWorkshopRecordingId = "0383dadf-2a4e-4d10-a46a-e9e041da8eb3";

inline constexpr const char* kWorkshopFixtureScript = R"PY(
import subprocess
def ff(out, *extra):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=0.3',
                    '-metadata', 'title=Song', '-metadata', 'artist=Ann', '-metadata', 'album=Record',
                    '-metadata', 'date=1990', '-metadata', 'genre=Jazz', *extra, out], check=True)
ff('credits.mp3', '-metadata', 'album_artist=Ann & Co', '-c:a', 'libmp3lame')
ff('ids.flac', '-metadata', 'MUSICBRAINZ_TRACKID=0383dadf-2a4e-4d10-a46a-e9e041da8eb3')
)PY";

// The folder that holds "credits.mp3" and "ids.flac".
inline std::filesystem::path workshop_fixture() {
    static const auto made =
        cached_fixture("tag-workshop", kWorkshopFixtureScript, [](const std::filesystem::path& dir) {
            return run_tool({"/usr/bin/python3", "-c", kWorkshopFixtureScript}, dir);
        });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

}  // namespace larkspin::test
