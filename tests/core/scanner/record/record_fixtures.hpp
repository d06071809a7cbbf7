/*
 * Runs an embedded Python script through the fixture cache and gives the tests the folder it
 * filled. The script makes its audio with ffmpeg, tags it with mutagen, and writes the DSF file
 * and the noise byte by byte. Its order matters: the truncated and mis-named files are made from
 * untagged.flac and tagged.mp3, which must exist by then. All callers in a process share one
 * folder, so a test that needs to change a file should copy it first.
 */
#pragma once
// Files for the track-record tests, made once per build: a fully tagged MP3 (by
// mutagen), files without tags, a folder with a cover image, a DSF file, an
// untagged three-artist compilation, and the bad inputs a library holds in
// practice (empty, truncated, mis-named, not audio at all).
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/fixture_cache.hpp"
#include "support/audio_fixture.hpp"

namespace larkspin::scanner::record_fixtures {

// The tests expect exact values from this script, so a change here needs one there. Some tags are
// untidy on purpose: spaces around the album artist and key, 'Rock;Pop' beside 'rock' for two
// genres, and PNG bytes declared as JPEG. ffmpeg is told to write no ID3v2 tag, which leaves
// mutagen's as the only one. In the DSF header the sample count is per channel: 8192 bytes over 2
// channels are 4096 bytes each, or 32768 one-bit samples, which is len(data) * 4.
inline constexpr const char* kRecordFixtureScript = R"PY(
import os, shutil, struct, subprocess
from mutagen.id3 import ID3, TIT2, TPE1, TPE2, TALB, TDRC, TRCK, TPOS, TCON, TXXX, POPM, TCMP, TKEY, APIC

PNG = bytes.fromhex('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000a49444154789c63000100000500010d0a2db40000000049454e44ae426082')
MBID_A = '0383dadf-2a4e-4d10-a46a-e9e041da8eb3'
MBID_B = 'a74b1b7f-71a5-4011-9441-d0b5e4122711'
MBID_C = '5b11f4ce-a62d-471e-81fc-a69a8278c7da'

def run(*cmd): subprocess.run(list(cmd), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
def ff(out, *extra):
    run('ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=1:sample_rate=44100',
        '-ac', '2', '-map_metadata', '-1', '-fflags', '+bitexact', '-flags:a', '+bitexact', *extra, out)

ff('tagged.mp3', '-c:a', 'libmp3lame', '-id3v2_version', '0')
t = ID3()
t.add(TIT2(encoding=3, text='Morning Song'))
t.add(TPE1(encoding=3, text=['Alice']))
t.add(TXXX(encoding=3, desc='ARTISTS', text=['Alice', 'Bob']))
t.add(TXXX(encoding=3, desc='MusicBrainz Artist Id', text=[MBID_A, MBID_B]))
t.add(TPE2(encoding=3, text=' The Band '))
t.add(TXXX(encoding=3, desc='MusicBrainz Album Artist Id', text=[MBID_C]))
t.add(TALB(encoding=3, text='Summer Songs'))
t.add(TDRC(encoding=3, text='2019-05-01'))
t.add(TRCK(encoding=3, text='3'))
t.add(TPOS(encoding=3, text='1'))
t.add(TCON(encoding=3, text=['Rock;Pop', 'rock']))
t.add(TCMP(encoding=3, text='1'))
t.add(TKEY(encoding=3, text=' Am '))
t.add(POPM(email='', rating=196, count=5))
t.add(TXXX(encoding=3, desc='REPLAYGAIN_TRACK_GAIN', text='-6.50 dB'))
t.add(TXXX(encoding=3, desc='REPLAYGAIN_TRACK_PEAK', text='0.988'))
t.add(TXXX(encoding=3, desc='Rip Source', text='CD'))
t.add(APIC(encoding=3, mime='image/jpeg', type=3, desc='front', data=PNG))
t.save('tagged.mp3', v2_version=4)

ff('untagged.flac')
os.makedirs('covered', exist_ok=True)
ff('covered/track.flac')
with open('covered/Cover.PNG', 'wb') as out: out.write(PNG)

data = b'\x69' * 8192
fmt = b'fmt ' + struct.pack('<Q', 52) + struct.pack('<IIIIIIQII', 1, 0, 2, 2, 5644800, 1, len(data) * 4, 4096, 0)
chunk = b'data' + struct.pack('<Q', 12 + len(data)) + data
head = b'DSD ' + struct.pack('<QQQ', 28, 28 + len(fmt) + len(chunk), 0)
with open('song.DSF', 'wb') as out: out.write(head + fmt + chunk)

# An untagged compilation: one album title, three track artists, no album artist
# and no compilation flag, in one folder.
os.makedirs('mix', exist_ok=True)
for i, artist in enumerate(['Ann', 'Ben', 'Cid']):
    ff('mix/%d.mp3' % i, '-c:a', 'libmp3lame', '-id3v2_version', '0')
    t = ID3()
    t.add(TIT2(encoding=3, text='Song %d' % i))
    t.add(TPE1(encoding=3, text=[artist]))
    t.add(TALB(encoding=3, text='Hits of the Year'))
    t.add(TRCK(encoding=3, text=str(i + 1)))
    t.add(TDRC(encoding=3, text='2020'))
    t.save('mix/%d.mp3' % i, v2_version=4)

os.makedirs('bad', exist_ok=True)
open('bad/empty.mp3', 'wb').close()
with open('untagged.flac', 'rb') as src: flac = src.read()
with open('bad/truncated.flac', 'wb') as out: out.write(flac[:100])
shutil.copy('tagged.mp3', 'bad/really_mp3.flac')
os.makedirs('bad/folder.mp3', exist_ok=True)
with open('bad/noise.m4a', 'wb') as out: out.write(bytes((i * 37 + 11) % 251 for i in range(40000)))
)PY";

// The fixture folder; fails the test when it cannot be made.
inline std::filesystem::path folder() {
    // Set up on the first call and kept for the life of the process, a failure included: later
    // calls do not try again.
    static const auto made = test::cached_fixture("scanner-record", kRecordFixtureScript,
                                                  [](const std::filesystem::path& dir) {
                                                      // The script writes to relative paths, so it has to
                                                      // run inside the folder it is given.
                                                      return test::run_tool({"/usr/bin/python3", "-c",
                                                                             kRecordFixtureScript},
                                                                            dir);
                                                  });
    // Not fatal, because the function returns a value: the test is marked as failed but runs on
    // with an empty path. Every later call reports the same error again, so each test that needs
    // the files fails with the reason.
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

}  // namespace larkspin::scanner::record_fixtures
