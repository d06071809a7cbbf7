/*
 * Builds a cached folder of small audio files by running a Python script, and reads a file's
 * lyrics back as one line of text. The reader script is stored as items.py beside the audio files,
 * so both come from the same cached folder. A test copies a file out of tag_lyrics_files(),
 * changes the copy and hands it to lyrics_items(), which runs items.py on it. Python 3 with
 * mutagen has to be at /usr/bin, and ffmpeg on the search path.
 */
#pragma once
// Audio files for the lyrics tag writer, made by ffmpeg and tagged by mutagen
// with stale lyrics and synced keys; and mutagen's view of a file's lyrics items.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/tool_output.hpp"

namespace larkspin::test {

// File names are relative, so the script relies on running inside the fixture folder. check=True
// ends it at the first ffmpeg failure. The FLAC keys differ in case and in blank against
// underscore, to cover several spellings of a stale synced key. The dff and mpc files are four
// letters and 60 zero bytes, with no audio.
inline constexpr const char* kTagLyricsFilesScript = R"PY(
import subprocess
import mutagen, mutagen.id3, mutagen.flac, mutagen.mp4, mutagen.oggvorbis, mutagen.wave, mutagen.aiff
def ff(out, *args):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=330:duration=0.3',
                    '-fflags', '+bitexact', '-flags:a', '+bitexact', *args, out], check=True)
ff('old.mp3', '-c:a', 'libmp3lame')
t = mutagen.id3.ID3()
t.add(mutagen.id3.USLT(encoding=3, lang='eng', desc='', text='old words'))
t.add(mutagen.id3.TXXX(encoding=3, desc='SYNCED LYRICS', text=['[00:01.00]stale']))
t.add(mutagen.id3.TXXX(encoding=3, desc='LYRICS_SYNCED', text=['[00:01.00]older']))
t.add(mutagen.id3.TIT2(encoding=3, text=['Kept']))
t.save('old.mp3', v2_version=3)
ff('old.flac')
f = mutagen.flac.FLAC('old.flac')
f['LYRICS'] = ['general words']; f['synced lyrics'] = ['[00:01.00]stale']; f['Synced_Lyrics'] = ['[00:02.00]x']
f['TITLE'] = ['Kept']; f.save()
ff('old.ogg', '-c:a', 'libvorbis')
o = mutagen.oggvorbis.OggVorbis('old.ogg')
o['UNSYNCEDLYRICS'] = ['old words']; o['SYNCEDLYRICS'] = ['[00:01.00]stale']; o.save()
ff('old.aac', '-c:a', 'aac', '-f', 'adts')
t = mutagen.id3.ID3()
t.add(mutagen.id3.USLT(encoding=3, lang='eng', desc='', text='old words'))
t.add(mutagen.id3.TXXX(encoding=3, desc='SYNCED LYRICS', text=['[00:01.00]stale']))
t.add(mutagen.id3.TIT2(encoding=3, text=['Kept']))
t.save('old.aac')
ff('song.m4a', '-c:a', 'aac')
ff('song.wav')
ff('song.aiff')
open('song.dff', 'wb').write(b'FRM8' + b'\0' * 60)
open('song.mpc', 'wb').write(b'MPCK' + b'\0' * 60)
)PY";

// Every lyrics item mutagen reads, one "KEY=value" line each, sorted: ID3v2 USLT
// frames as "USLT", user text frames as "TXXX:description", other formats by
// their key (upper case) when it names lyrics.
inline constexpr const char* kLyricsItemsScript = R"PY(
import sys, mutagen
from mutagen import id3
p = sys.argv[1]
if p.endswith('.aac'):
    # mutagen reads a raw AAC stream's leading tag, but takes it for an MP3 by guess.
    try:
        tags = id3.ID3(p)
    except id3.ID3NoHeaderError:
        tags = None
else:
    f = mutagen.File(p)
    tags = f.tags if f is not None else None
lines = []
if tags is not None:
    if isinstance(tags, id3.ID3):
        for fr in tags.values():
            if isinstance(fr, id3.USLT): lines.append('USLT=' + fr.text)
            elif isinstance(fr, id3.TXXX): lines += ['TXXX:' + fr.desc + '=' + str(v) for v in fr.text]
    else:
        for k, vs in tags.items():
            if 'LYR' in k.upper(): lines += [(k if k.startswith('\xa9') else k.upper()) + '=' + str(v) for v in vs]
print('|'.join(sorted(lines)))
)PY";

// Both statics are set once per process, so a failed build is remembered: later callers get a test
// failure and an empty path again, without a second attempt.
inline std::filesystem::path tag_lyrics_files() {
    // The reader script belongs to the recipe too, because the folder holds a copy of it.
    static const std::string recipe = std::string(kTagLyricsFilesScript) + kLyricsItemsScript;
    static const auto made = cached_fixture("tag-lyrics-files", recipe, [](const std::filesystem::path& dir) {
        // The temporary stream closes at the end of this statement, so items.py is complete before
        // the tool runs.
        std::ofstream(dir / "items.py") << kLyricsItemsScript;
        return run_tool({"/usr/bin/python3", "-c", kTagLyricsFilesScript}, dir);
    });
    // ADD_FAILURE is used because gtest's fatal assertions cannot stand in a function that returns
    // a value.
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

// The untouched old.mp3 gives "TXXX:LYRICS_SYNCED=[00:01.00]older|TXXX:SYNCED
// LYRICS=[00:01.00]stale|USLT=old words". A file without lyrics prints a bare line break, which is
// stripped, so the answer is empty.
inline std::string lyrics_items(const std::filesystem::path& file) {
    std::string out = tool_output({"/usr/bin/python3", (tag_lyrics_files() / "items.py").string(), file.string()});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace larkspin::test
