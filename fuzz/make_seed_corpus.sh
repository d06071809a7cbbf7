#!/bin/sh
# Seeds for the fuzz targets, made from real ffmpeg output: HLS playlists (media and
# multivariant), short MPEG-TS segments with AAC, MP2 and MP3 audio, packed ADTS
# with an ID3 tag, station playlists and feeds in several encodings, and core
# WebAssembly modules from wat2wasm and clang.
# Usage: fuzz/make_seed_corpus.sh <folder>  (makes <folder>/{ts,hls,radio,feed,wasm})
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out/ts" "$out/hls" "$out/radio" "$out/feed" "$out/wasm"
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
