/*
 * Each accessor hands cached_fixture a name, the full recipe text and a function that runs that
 * recipe in a given folder, through the shell for the episodes and through Python for the
 * chapters. The outcome stays in a function-local static, so one test process asks for each folder
 * once, however many tests use it.
 */
#include "support/podcast_media.hpp"

#include <gtest/gtest.h>

#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"

namespace larkspin::test {

namespace {

// The exit inside the loop matters: without it a format ffmpeg could not write would go unnoticed,
// as the later commands would still succeed.
constexpr const char* kEpisodeRecipe =
    "for f in mp3 m4a ogg flac wav; do ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 ep.$f || exit 1;"
    " done; printf '<!DOCTYPE html><html><body>Not found</body></html>' > page.html;"
    " printf 'ID3short12' > tiny.mp3";

// Chapters are added out of time order (90.5 s, 0, 30 s), and the contents list them in that order
// too. c9 has no title and is not among the contents' children.
constexpr const char* kChapterScript = R"PY(
import subprocess
from mutagen.id3 import ID3, CHAP, TIT2, CTOC, APIC, CTOCFlags
subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=1',
                '-c:a', 'libmp3lame', 'plain.mp3'], check=True)
def chapters(tag):
    tag.add(CTOC(element_id='toc', flags=CTOCFlags.TOP_LEVEL | CTOCFlags.ORDERED, child_element_ids=['c2', 'c0', 'c1'],
                 sub_frames=[TIT2(text=['Contents'])]))
    tag.add(CHAP(element_id='c2', start_time=90500, end_time=120000, sub_frames=[TIT2(encoding=1, text=['Ünd  more'])]))
    tag.add(CHAP(element_id='c0', start_time=0, end_time=30000, sub_frames=[TIT2(encoding=3, text=['Opening'])]))
    tag.add(CHAP(element_id='c1', start_time=30000, end_time=90500, sub_frames=[TIT2(encoding=0, text=['Middle'])]))
    tag.add(CHAP(element_id='c9', start_time=5000, end_time=6000, sub_frames=[]))
for version in (3, 4):
    name = 'v2%d.mp3' % version
    subprocess.run(['cp', 'plain.mp3', name], check=True)
    tag = ID3(name)
    chapters(tag)
    tag.save(v2_version=version)
subprocess.run(['cp', 'plain.mp3', 'late.mp3'], check=True)
tag = ID3('late.mp3')
tag.add(APIC(encoding=3, mime='image/png', type=3, desc='big', data=b'\x89PNG' + b'\0' * (3 * 1024 * 1024)))
chapters(tag)
tag.save(v2_version=4)
)PY";

}  // namespace

std::filesystem::path podcast_episode_files() {
    static const auto made = cached_fixture("podcast-episodes", kEpisodeRecipe, [](const std::filesystem::path& dir) {
        return run_shell_in(dir, kEpisodeRecipe);
    });
    // Stands outside the static's initialiser, so a failed attempt is reported again to every test
    // that calls, each getting an empty path.
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

std::filesystem::path podcast_chapter_files() {
    static const auto made = cached_fixture("podcast-id3-chapters", kChapterScript, [](const std::filesystem::path& dir) {
        return run_tool({"/usr/bin/python3", "-c", kChapterScript}, dir);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

}  // namespace larkspin::test
