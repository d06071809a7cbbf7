#!/bin/sh
# Seeds for the fuzz targets, one folder per kind of input (fuzz/CMakeLists.txt
# names each target's): made from real ffmpeg output, HLS playlists (media and
# multivariant), short MPEG-TS segments with AAC, MP2 and MP3 audio, packed ADTS
# with an ID3 tag, station playlists, core WebAssembly modules from wat2wasm and
# clang, and short tagged audio files of every container the scanner reads (made
# by ffmpeg and the encoders, tagged with covers by mutagen; DSDIFF written by
# hand), one folder per container, with copies whose sizes claim more than the
# files hold; ID3 chapter tags from mutagen and by hand;
# memories for the canonical ABI's lifting; the test plug-ins as components; and
# the documents kept under fuzz/seeds/ (feeds of each dialect, OPML lists, SOAP
# requests, chapters documents), with feeds in several encodings.
# Usage: fuzz/make_seed_corpus.sh <folder>
#   (makes <folder>/{ts,hls,radio,feed,wasm,component,abi,id3_chapters,opml,soap,chapters_json}
#   and <folder>/tags/<container>)
set -eu
out=$(realpath -m "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out/ts" "$out/hls" "$out/radio" "$out/feed" "$out/wasm" "$out/component" "$out/abi" "$out/id3_chapters"
cp -R "$here/seeds/." "$out/"
cp "$here/../tests/fixtures/plugins/"*.wasm "$out/component/"
cp "$here/../tests/fixtures/plugins/core_module.wasm" "$out/wasm/"
cd "$work"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
ff -f lavfi -i sine=f=440:d=2 -c:a aac -b:a 32k -f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename 'a_%d.ts' a.m3u8
ff -f lavfi -i sine=f=440:d=2 -c:a mp2 -b:a 64k -f hls -hls_time 1 -hls_list_size 3 -hls_flags delete_segments \
  -hls_segment_filename 'm_%d.ts' m.m3u8
ff -f lavfi -i sine=f=440:d=2 -map 0:a -map 0:a -c:a aac -b:a:0 32k -b:a:1 64k -f hls -hls_time 1 \
  -var_stream_map 'a:0 a:1' -master_pl_name master.m3u8 -hls_segment_filename 'v%v_%d.ts' 'v%v.m3u8'
for codec in aac mp2 mp3; do ff -f lavfi -i sine=f=440:d=0.3 -c:a $codec -f mpegts short_$codec.ts; done
ff -f lavfi -i sine=f=440:d=0.2 -c:a aac -f adts -write_id3v2 1 short.aac
# The demux target reads two bytes (where to cut the input) before the segment.
for f in short_*.ts; do { printf '\001\000'; head -c 3000 "$f"; } > "$out/ts/${f%.ts}.bin"; done
for f in a_0.ts m_0.ts; do { printf '\017\000'; head -c 6000 "$f"; } > "$out/ts/seg_${f%.ts}.bin"; done
{ printf '\000\000'; head -c 800 short.aac; } > "$out/ts/packed.bin"
cp a.m3u8 m.m3u8 master.m3u8 v0.m3u8 "$out/hls/"
printf '#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:41\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:9.97,Title\na.ts\n#EXT-X-ENDLIST\n' \
  > "$out/hls/hand_media.m3u8"
printf '#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",URI="en.m3u8"\n#EXT-X-STREAM-INF:BANDWIDTH=800000,CODECS="avc1.4d401f,mp4a.40.2"\nv.m3u8\n' \
  > "$out/hls/hand_master.m3u8"
printf '#EXTM3U\n#EXT-X-MAP:URI="i.mp4"\n#EXT-X-BYTERANGE:10@0\n' > "$out/hls/hand_refuse.m3u8"
cp a.m3u8 master.m3u8 "$out/radio/"
printf '[playlist]\nNumberOfEntries=2\nFile1=http://a/live.mp3\nTitle1=Radio One\nFile2=http://b/\nLength2=-1\nVersion=2\n' \
  > "$out/radio/s.pls"
printf '\357\273\277#EXTM3U\r\n#EXTINF:-1,Jazz Radio\r\nhttp://jazz/stream\r\n' > "$out/radio/s.m3u"
printf '<?xml version="1.0" encoding="windows-1251"?><rss><title>\317\356\344\352\340\361\362</title></rss>' \
  > "$out/feed/cp1251.xml"
printf '\377\376<\000r\000s\000s\000>\000' > "$out/feed/utf16.xml"
printf "<?xml version='1.0' encoding='Shift_JIS'?><t>\203\174\203\142\203\150</t>" > "$out/feed/sjis.xml"
printf '\357\273\277<rss/>' > "$out/feed/bom.xml"
printf '<?xml encoding="iso-2022-jp"?>\033$B%%]\033(B' > "$out/feed/jis.xml"
printf '(module (import "h" "f" (func $f (param i32) (result i32))) (global $g (mut i32) (i32.const 1))
  (memory 1 4) (table 2 funcref) (elem (i32.const 0) $f $a) (data (i32.const 8) "xy")
  (func $a (export "a") (param i32) (result i32) (loop (br_if 0 (i32.eqz (local.get 0))))
    (i32.add (call $f (global.get $g)) (memory.grow (i32.const 1))))
  (func (export "v") (result v128) (memory.fill (i32.const 0) (i32.const 0) (i32.const 0))
    (i8x16.shuffle 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 (v128.const i32x4 1 2 3 4) (v128.const i32x4 0 0 0 0)))
  (func $s (drop (ref.func $a))) (start $s))' > module.wat
wat2wasm module.wat -o "$out/wasm/hand.wasm"
printf 'int f(int x) { int s = 0; for (int i = 0; i < x; i++) s += i * x; return s; }\n' > module.c
clang --target=wasm32 -O2 -nostdlib -Wl,--no-entry -Wl,--export-all -o "$out/wasm/clang.wasm" module.c

# The tag reader's seeds: each file behind the byte that picks its name in
# scanner_tags_fuzz.cpp (0 mp3, 1 aac, 2 flac, 3 ogg, 4 opus, 5 spx, 6 m4a, 7 wav,
# 8 aiff, 9 ape, 10 wv, 12 dsf, 13 dff).
ff -f lavfi -i sine=f=440:d=0.1 -ac 2 tone.wav
# Small PCM for the containers that hold it uncompressed.
ff -f lavfi -i sine=f=440:d=0.1 -ar 8000 -metadata title=Info -metadata artist=Someone info.wav
ff -f lavfi -i sine=f=440:d=0.1 -ar 8000 pcm.wav
ff -i tone.wav -c:a libmp3lame -id3v2_version 0 -write_xing 0 tone.mp3
ff -i tone.wav -c:a libmp3lame -write_xing 1 xing.mp3
ff -i tone.wav -c:a aac tone_aac.m4a
ff -i tone.wav -c:a aac -movflags +faststart front_aac.m4a
ff -i tone.wav -c:a alac tone_alac.m4a
ff -i tone.wav tone.flac
ff -i tone.wav -c:a libvorbis tone.ogg
ff -i tone.wav -c:a libopus tone.opus
ff -i tone.wav -c:a libspeex -ar 16000 -ac 1 tone.spx
ff -i tone.wav -c:a flac -f ogg oggflac.ogg
ff -i pcm.wav -metadata title=Chunk tone.aiff
ff -i tone.wav -c:a aac -f adts -write_id3v2 1 tone.aac
wavpack -q -y tone.wav -o tone.wv
java -jar /usr/share/java/jmac.jar c2000 tone.wav tone.ape >/dev/null
/usr/bin/python3 - <<'PY'
import base64, struct
from mutagen import id3
from mutagen.aiff import AIFF
from mutagen.apev2 import APEv2, APEValue, BINARY
from mutagen.dsf import DSF
from mutagen.flac import FLAC, Picture
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
from mutagen.oggflac import OggFLAC
from mutagen.oggopus import OggOpus
from mutagen.oggspeex import OggSpeex
from mutagen.oggvorbis import OggVorbis
from mutagen.wave import WAVE

PNG = bytes.fromhex('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c63000100000500010d0a2db40000000049454e44ae426082')

def id3_frames(t):
    t.add(id3.TIT2(encoding=3, text='Title'))
    t.add(id3.TPE1(encoding=1, text=['Alice', 'Bob']))
    t.add(id3.TRCK(encoding=0, text='3/9'))
    t.add(id3.TCON(encoding=0, text='(13)'))
    t.add(id3.TXXX(encoding=3, desc='MusicBrainz Artist Id', text=['0383dadf-2a4e-4d10-a46a-e9e041da8eb3']))
    t.add(id3.COMM(encoding=3, lang='eng', desc='', text='note'))
    t.add(id3.USLT(encoding=3, lang='eng', desc='', text='words'))
    t.add(id3.POPM(email='a@b', rating=196, count=2))
    t.add(id3.APIC(encoding=3, mime='image/png', type=3, desc='', data=PNG))

def id3_file(cls, path, **save):
    f = cls(path)
    f.add_tags()
    id3_frames(f.tags)
    f.save(**save)

def picture():
    p = Picture()
    p.type, p.mime, p.data, p.width, p.height, p.depth = 3, 'image/png', PNG, 1, 1, 24
    return p

def xiph(f, cover=True):
    f['TITLE'] = 'Title'
    f['ARTIST'] = ['Alice', 'Bob']
    f['TRACKNUMBER'] = '3'
    f['RATING'] = '80'
    if cover: f['METADATA_BLOCK_PICTURE'] = [base64.b64encode(picture().write()).decode()]
    f.save()

t = id3.ID3()
id3_frames(t)
t.save('tone.mp3', v1=2)
t.save('xing.mp3', v2_version=3)
open('ape_tagged.mp3', 'wb').write(open('xing.mp3', 'rb').read())
a = APEv2()
a['Title'] = 'Ape'
a['Rating'] = '60'
a.save('ape_tagged.mp3')
for name in ('tone_aac.m4a', 'front_aac.m4a', 'tone_alac.m4a'):
    f = MP4(name)
    f['\xa9nam'] = ['Title']
    f['\xa9ART'] = ['Alice']
    f['trkn'] = [(3, 9)]
    f['disk'] = [(1, 2)]
    f['cpil'] = True
    f['tmpo'] = [120]
    f['----:com.apple.iTunes:MusicBrainz Track Id'] = [MP4FreeForm(b'0383dadf-2a4e-4d10-a46a-e9e041da8eb3')]
    f['covr'] = [MP4Cover(PNG, imageformat=MP4Cover.FORMAT_PNG)]
    f.save()
f = FLAC('tone.flac')
f['TITLE'] = 'Title'
f['ALBUMARTIST'] = 'The Band'
f.add_picture(picture())
f.save()
xiph(OggVorbis('tone.ogg'))
xiph(OggOpus('tone.opus'))
xiph(OggSpeex('tone.spx'), cover=False)
xiph(OggFLAC('oggflac.ogg'), cover=False)
id3_file(WAVE, 'info.wav')
id3_file(AIFF, 'tone.aiff')
for name in ('tone.wv', 'tone.ape'):
    a = APEv2()
    a['Title'] = 'Title'
    a['Album Artist'] = 'The Band'
    a['Cover Art (Front)'] = APEValue(b'cover.png\x00' + PNG, BINARY)
    a.save(name)

data = b'\x69' * 4096
fmt = b'fmt ' + struct.pack('<Q', 52) + struct.pack('<IIIIIIQII', 1, 0, 2, 2, 2822400, 1, len(data) * 4, 2048, 0)
chunk = b'data' + struct.pack('<Q', 12 + len(data)) + data
open('tone.dsf', 'wb').write(b'DSD ' + struct.pack('<QQQ', 28, 28 + len(fmt) + len(chunk), 0) + fmt + chunk)
id3_file(DSF, 'tone.dsf')

def chunk_be(kind, body): return kind + struct.pack('>Q', len(body)) + body + (b'\0' if len(body) % 2 else b'')
name = b'not compressed'
prop = b'SND ' + chunk_be(b'FS  ', struct.pack('>I', 2822400)) + chunk_be(b'CHNL', struct.pack('>H', 2) + b'SLFTSRGT') \
    + chunk_be(b'CMPR', b'DSD ' + bytes([len(name)]) + name)
t = id3.ID3()
id3_frames(t)
t.save('id3.bin')
tag = open('id3.bin', 'rb').read()
body = b'DSD ' + chunk_be(b'FVER', struct.pack('>I', 0x01050000)) + chunk_be(b'PROP', prop) + chunk_be(b'DSD ', data) \
    + chunk_be(b'ID3 ', tag)
open('tone.dff', 'wb').write(b'FRM8' + struct.pack('>Q', len(body)) + body)
PY
seed() { mkdir -p "$out/tags/$1"; { printf "\\$(printf %03o "$2")"; cat "$3"; } > "$out/tags/$1/$(basename "$3").bin"; }
seed mp3 0 tone.mp3; seed mp3 0 xing.mp3; seed mp3 0 ape_tagged.mp3
seed aac 1 tone.aac
seed flac 2 tone.flac
seed vorbis 3 tone.ogg
seed oggflac 3 oggflac.ogg
seed opus 4 tone.opus
seed speex 5 tone.spx
seed mp4 6 tone_aac.m4a; seed mp4 6 front_aac.m4a; seed mp4 6 tone_alac.m4a
seed wav 7 pcm.wav; seed wav 7 info.wav
seed aiff 8 tone.aiff
seed ape 9 tone.ape
seed wavpack 10 tone.wv
seed dsf 12 tone.dsf
seed dff 13 tone.dff
# Copies whose sizes claim more than they hold: an ID3v2 header claiming 256 MiB
# before the MPEG audio, and a FLAC comment block and a WavPack block claiming the
# most their headers can write.
/usr/bin/python3 - <<'PY'
open('claims_id3.mp3', 'wb').write(b'ID3\x04\x00\x00\x7f\x7f\x7f\x7f' + open('tone.mp3', 'rb').read())
flac = bytearray(open('tone.flac', 'rb').read())
at = 4
while at + 4 <= len(flac):
    if flac[at] & 0x7F == 4:
        flac[at + 1:at + 4] = b'\xff\xff\xff'
        break
    if flac[at] & 0x80:
        break
    at += 4 + int.from_bytes(flac[at + 1:at + 4], 'big')
open('claims_comment.flac', 'wb').write(flac)
wv = bytearray(open('tone.wv', 'rb').read())
wv[4:8] = (0xFFFF8).to_bytes(4, 'little')
open('claims_block.wv', 'wb').write(wv)
PY
seed mp3 0 claims_id3.mp3; seed flac 2 claims_comment.flac; seed wavpack 10 claims_block.wv

# ID3 tags with chapters, as a podcast's MP3 carries them: versions 2.4 and 2.3,
# titles in each text encoding, a table of contents, a chapter the reader must
# skip (compressed), an extended header, and a version 2.4 frame whose size is
# written as a plain number.
/usr/bin/python3 - "$out/id3_chapters" <<'PY'
import struct, sys
from mutagen import id3
out = sys.argv[1]

def chapters(t, encoding):
    t.add(id3.CTOC(element_id='toc', flags=id3.CTOCFlags.TOP_LEVEL | id3.CTOCFlags.ORDERED,
                   child_element_ids=['c1', 'c2', 'c3'], sub_frames=[id3.TIT2(encoding=encoding, text='Contents')]))
    t.add(id3.CHAP(element_id='c1', start_time=0, end_time=61500, sub_frames=[id3.TIT2(encoding=encoding, text='Intro')]))
    t.add(id3.CHAP(element_id='c2', start_time=61500, end_time=600000,
                   sub_frames=[id3.TIT2(encoding=encoding, text='Roots & \u00e9t\u00e9' + (' \U0001f33b' if encoding else '')),
                               id3.TIT3(encoding=encoding, text='more')]))
    t.add(id3.CHAP(element_id='c3', start_time=600000, end_time=0xFFFFFFFF, sub_frames=[]))
    t.add(id3.TIT2(encoding=3, text='Episode'))

for version, encoding, name in ((4, 3, 'v24_utf8'), (4, 1, 'v24_utf16'), (4, 2, 'v24_utf16be'), (3, 1, 'v23_utf16'),
                                (3, 0, 'v23_latin1')):
    t = id3.ID3()
    chapters(t, encoding)
    t.save(f'{out}/{name}.bin', v2_version=version)

def syncsafe(n): return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
def tit2(text): return b'TIT2' + syncsafe(len(text) + 1) + b'\0\0\3' + text
def chap(element, start, body_frames, flags=b'\0\0', plain_size=False):
    body = element + b'\0' + struct.pack('>IIII', start, start + 1000, 0xFFFFFFFF, 0xFFFFFFFF) + body_frames
    size = struct.pack('>I', len(body)) if plain_size else syncsafe(len(body))
    return b'CHAP' + size + flags + body
def tag(version, frames, flags=0, extended=b''):
    body = extended + frames + b'\0' * 16
    return b'ID3' + bytes([version, 0, flags]) + syncsafe(len(body)) + body

long_title = b'A title long enough that its frame is over 127 bytes, ' * 3
open(f'{out}/v24_plain_sizes.bin', 'wb').write(tag(4, chap(b'p1', 0, tit2(long_title), plain_size=True)
                                               + chap(b'p2', 5000, tit2(b'Second'))))
open(f'{out}/v24_compressed.bin', 'wb').write(tag(4, chap(b'z1', 0, tit2(b'Packed'), flags=b'\0\x08')
                                              + chap(b'z2', 9000, tit2(b'Plain'))))
open(f'{out}/v24_extended.bin', 'wb').write(tag(4, chap(b'e1', 0, tit2(b'After the extended header')), flags=0x40,
                                            extended=syncsafe(6) + b'\1\0'))
open(f'{out}/v23_extended.bin', 'wb').write(tag(3, chap(b'e1', 0, b'TIT2' + struct.pack('>I', 4) + b'\0\0\0abc'),
                                            flags=0x40, extended=struct.pack('>I', 6) + b'\0' * 6))
PY

# Memories for the canonical ABI target, which reads the encoding from the first
# byte, the result's address from the word at 4 and other types' flat values from
# the words at 8 on. At 64 a result (ok or error) whose payload is an address and
# a length; at 128 a list element of three strings and an absent option (or a
# string of one byte); at 256 text; at 320 two (u8, s16, f64) tuples.
/usr/bin/python3 - "$out/abi" <<'PY'
import struct, sys
out = sys.argv[1]

def memory(encoding, case, flat):
    m = bytearray(512)
    m[0] = encoding
    struct.pack_into('<I', m, 4, 64)
    struct.pack_into('<II', m, 8, *flat)
    struct.pack_into('<BxxxII', m, 64, case, 128, 1)
    struct.pack_into('<IIIIB', m, 128, 256, 5, 256, 5, 0)
    m[256:266] = 'hello'.encode('utf-16-le') if encoding == 1 else b'hello\0\0\0\0\0'
    for i, (a, b, c) in enumerate(((7, -2, 1.5), (255, 32767, -0.0))):
        struct.pack_into('<Bxhxxxxd', m, 320 + 16 * i, a, b, c)
    return bytes(m)

for name, args in {'ok_utf8': (0, 0, (320, 2)), 'ok_utf16': (1, 0, (320, 2)), 'ok_latin1': (2, 0, (320, 2)),
                   'error_small_values': (0, 1, (1, 0))}.items():
    open(f'{out}/{name}.bin', 'wb').write(memory(*args))
PY
