/*
 * Builds a folder of small audio files in many formats by running an embedded Python script, and
 * returns its path to the tests. The script first makes untagged audio, then tags copies of it
 * through mutagen or by writing raw bytes, and finally derives damaged and misnamed files from the
 * results. The C++ side writes the script into the folder, runs it there and hands success or
 * failure to the fixture cache. The machine needs Python with mutagen, ffmpeg, wavpack, Java with
 * the Monkey's Audio jar, and iconv.
 */
#pragma once
// Tagged audio files for the scanner's tag tests, made once per build: audio by
// ffmpeg (and the wavpack and Monkey's Audio encoders), tags by mutagen, raw
// ID3v2 tags with legacy text (bytes from iconv) and nested chapters written
// byte by byte.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/fixture_cache.hpp"

namespace larkspin::scanner::fixtures {

inline constexpr const char* kTaggedFixtureScript = R"PY(
import base64, shutil, struct, subprocess, os
from mutagen.id3 import ID3, TIT2, TPE1, TPE2, TXXX, POPM, TCMP, TKEY, TRCK, APIC, COMM
from mutagen.flac import FLAC, Picture
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
from mutagen.oggvorbis import OggVorbis
from mutagen.oggopus import OggOpus
from mutagen.apev2 import APEv2, APEValue, BINARY
from mutagen.wave import WAVE
from mutagen.aiff import AIFF

PNG = bytes.fromhex('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000a49444154789c63000100000500010d0a2db40000000049454e44ae426082')
MBID_A = '0383dadf-2a4e-4d10-a46a-e9e041da8eb3'
MBID_B = 'a74b1b7f-71a5-4011-9441-d0b5e4122711'

def run(*cmd): subprocess.run(list(cmd), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
def ff(out, *extra):
    run('ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=1:sample_rate=44100',
        '-ac', '2', *extra, out)

ff('song.wav', '-metadata', 'artist=Info Artist', '-metadata', 'title=Info Title')
ff('plain.mp3', '-c:a', 'libmp3lame', '-id3v2_version', '0', '-write_xing', '0')
shutil.copy('plain.mp3', 'song.mp3')
ff('song.flac')
ff('song.m4a', '-c:a', 'aac')
ff('song.ogg', '-c:a', 'libvorbis')
ff('song.opus', '-c:a', 'libopus')
ff('speex.ogg', '-c:a', 'libspeex', '-ar', '16000', '-ac', '1')
ff('song.aiff', '-metadata', 'title=Chunk Title', '-metadata', 'author=Chunk Artist')
ff('plain.wav')
run('wavpack', '-q', '-y', 'plain.wav', '-o', 'song.wv')
run('wavpack', '-q', '-y', '-b3', 'plain.wav', '-o', 'hybrid.wv')
ff('oggflac.ogg', '-c:a', 'flac', '-f', 'ogg')
ff('plain.aac', '-c:a', 'aac', '-f', 'adts')
run('java', '-jar', '/usr/share/java/jmac.jar', 'c2000', 'plain.wav', 'song.ape')

def id3_main(t):
    t.add(TIT2(encoding=3, text='Title'))
    t.add(TPE1(encoding=3, text=['Alice']))
    t.add(TPE2(encoding=3, text='  The Band  '))
    t.add(TXXX(encoding=3, desc='ARTISTS', text=['Alice', 'Bob']))
    t.add(TXXX(encoding=3, desc='MusicBrainz Artist Id', text=[MBID_A]))
    t.add(TXXX(encoding=3, desc='MusicBrainz Album Artist Id', text=[MBID_B]))
    t.add(TXXX(encoding=3, desc='REPLAYGAIN_TRACK_GAIN', text='-6.50 dB'))
    t.add(TXXX(encoding=3, desc='Rip Source', text='CD'))
    t.add(POPM(email='', rating=196, count=5))
    t.add(TCMP(encoding=3, text='1'))
    t.add(TKEY(encoding=3, text=' Am '))
    t.add(TRCK(encoding=3, text='3/12'))
    t.add(COMM(encoding=3, lang='eng', desc='', text='nice'))
    t.add(APIC(encoding=3, mime='image/png', type=3, desc='front', data=PNG))

t = ID3(); id3_main(t); t.save('song.mp3', v2_version=4)
shutil.copy('plain.mp3', 'song23.mp3')
t = ID3(); id3_main(t); t.save('song23.mp3', v2_version=3)
shutil.copy('plain.mp3', 'popm_email.mp3')
t = ID3(); t.add(POPM(email='x@example.org', rating=128, count=0)); t.save('popm_email.mp3')

f = FLAC('song.flac')
f['ALBUMARTIST'] = 'The Band'
f['ARTIST'] = ['Alice', 'Bob']
f['COMPILATION'] = ' TRUE '
f['MUSICBRAINZ_ARTISTID'] = [MBID_A, MBID_B]
f['RATING'] = '4'
f['TRACKNUMBER'] = '7'
f['INITIALKEY'] = 'F#m'
pic = Picture(); pic.type = 3; pic.mime = 'image/png'; pic.data = PNG; pic.desc = 'cover'
f.add_picture(pic)
f.save()

m = MP4('song.m4a')
m['\xa9nam'] = ['Title']
m['aART'] = ['The Band']
m['cpil'] = True
m['trkn'] = [(3, 12)]
m['----:com.apple.iTunes:MusicBrainz Artist Id'] = [MP4FreeForm(MBID_A.encode())]
m['----:com.apple.iTunes:rating'] = [MP4FreeForm(b'80')]
m['covr'] = [MP4Cover(PNG, imageformat=MP4Cover.FORMAT_PNG)]
m.save()

o = OggVorbis('song.ogg')
o['ALBUMARTIST'] = 'The Band'
o['metadata_block_picture'] = [base64.b64encode(pic.write()).decode()]
o.save()
o = OggOpus('song.opus')
o['ARTIST'] = 'Alice'
o['R128_TRACK_GAIN'] = '-2560'
o.save()

w = WAVE('song.wav'); w.add_tags(); w.tags.add(TPE2(encoding=3, text='The Band')); w.save()
a = AIFF('song.aiff'); a.add_tags(); a.tags.add(TPE2(encoding=3, text='The Band')); a.tags.add(TKEY(encoding=3, text='C')); a.save()

for name in ('song.wv', 'song.ape'):
    ape = APEv2()
    ape['Album Artist'] = 'The Band'
    ape['Artist'] = 'Alice'
    ape['RATING'] = '3'
    ape['Cover Art (Front)'] = APEValue(b'cover.png\x00' + PNG, BINARY)
    ape.save(name)

# Raw ID3v2.4 tags with legacy (GBK) bytes, written byte by byte.
gbk = subprocess.run(['iconv', '-f', 'UTF-8', '-t', 'GBK'], input='中文歌曲的标题'.encode(), capture_output=True, check=True).stdout
gbk_artist = subprocess.run(['iconv', '-f', 'UTF-8', '-t', 'GBK'], input='王菲'.encode(), capture_output=True, check=True).stdout
def ss(n): return bytes([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f])
def frame(fid, body, fmt=0): return fid.encode() + ss(len(body)) + bytes([0, fmt]) + body
def tag(frames, version=4): body = b''.join(frames) + b'\0' * 16; return b'ID3' + bytes([version, 0, 0]) + ss(len(body)) + body
audio = open('plain.mp3', 'rb').read()
open('gbk_utf8.mp3', 'wb').write(tag([frame('TIT2', b'\x03' + gbk), frame('TPE1', b'\x03' + gbk_artist),
                                       frame('TALB', b'\x03' + 'Album'.encode())]) + audio)
open('gbk_latin1.mp3', 'wb').write(tag([frame('TIT2', b'\x00' + gbk), frame('TPE1', b'\x00' + b'Alice')]) + audio)
open('valid_utf8.mp3', 'wb').write(tag([frame('TIT2', b'\x03' + '中文'.encode())]) + audio)
def chap(element, sub): return frame('CHAP', element + b'\0' + b'\x01' * 16 + sub)
nested_once = chap(b'a', chap(b'b', chap(b'c', frame('TIT2', b'\x03Title'))))
open('nested.mp3', 'wb').write(tag([frame('TIT2', b'\x03Title'), nested_once, nested_once]) + audio)

open('song.aac', 'wb').write(tag([frame('TIT2', b'\x03AAC Title')]) + open('plain.aac', 'rb').read())
open('odd_text.mp3', 'wb').write(tag([frame('TXXX', b'\x03odd\0bad \xff\xfe bytes'),
                                       frame('TIT2', b'\x00' + b'A' * 2000000)]) + audio)

open('tag_only.mp3', 'wb').write(tag([frame('TIT2', b'\x03Only a tag')]))

# Damaged and misnamed files.
open('truncated.flac', 'wb').write(open('song.flac', 'rb').read()[:60])
open('empty.mp3', 'wb').close()
shutil.copy('song.mp3', 'mp3_named.flac')
open('noise.mp3', 'wb').write(b'not audio at all ' * 256)
os.mkdir('folder.mp3')
)PY";

// The folder of the shared set; fails the calling test when it cannot be made.
inline std::filesystem::path tagged_fixtures() {
    // The lambda does the making: it receives the folder to fill and reports by its return value
    // whether the set is complete. It needs no capture, since the script is a constant at
    // namespace scope. The same text is also handed to the cache directly, so the script given
    // there and the one that runs can't differ.
    auto made = larkspin::test::cached_fixture("scanner-tagged", kTaggedFixtureScript, [](const std::filesystem::path& folder) {
        std::filesystem::path script = folder / "make.py";
        {
            // A script that can't be created ends the attempt here, before Python is started.
            std::FILE* out = std::fopen(script.c_str(), "w");
            if (out == nullptr) return false;
            std::fputs(kTaggedFixtureScript, out);
            // Closing flushes the buffered text to disk, so this must come before Python opens the
            // script.
            std::fclose(out);
        }
        // The script uses relative names throughout, so it has to run with the fixture folder as
        // its working directory. The exit status covers every step, because the script stops at
        // the first exception.
        const bool ok = larkspin::test::run_shell_in(folder, "/usr/bin/python3 make.py");
        // The result is kept in ok first, so the script is removed after a failed run as well and
        // the folder holds only what the script made.
        std::filesystem::remove(script);
        return ok;
    });
    // ADD_FAILURE records the error and carries on. The fatal GoogleTest macros return without a
    // value and can't be used in a function that returns a path.
    if (!made) ADD_FAILURE() << made.error();
    // After a failure the caller gets an empty path and keeps running, so a test that goes on to
    // open files may report further errors after this first one.
    return made ? *made : std::filesystem::path{};
}

}  // namespace larkspin::scanner::fixtures
