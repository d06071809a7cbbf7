#pragma once
// Damaged M4A files as a user's library holds them: three-second ALAC and AAC
// tones made by ffmpeg, tagged with a title and a PNG cover by mutagen, then cut
// at lengths spread over their "moov" atom (before and inside its "ilst"), and
// two whole files whose first "ilst" item is malformed (a 64-bit size of
// 0xffffffffffffff00; a size of 7). Made once per build.
//
// The folder holds whole_alac.m4a and whole_aac.m4a (readable, title "Whole"),
// and the damaged files, each named damaged_*.m4a.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"

namespace larkspin::test {

inline constexpr const char* kDamagedM4aScript = R"PY(
import struct, subprocess
from mutagen.mp4 import MP4, MP4Cover

PNG = bytes.fromhex('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c63000100000500010d0a2db40000000049454e44ae426082')

def top_level(data, name):
    at = 0
    while at + 8 <= len(data):
        size, kind = struct.unpack('>I4s', data[at:at + 8])
        if size == 1: size = struct.unpack('>Q', data[at + 8:at + 16])[0]
        if size == 0: size = len(data) - at
        if kind == name: return at
        at += size
    raise SystemExit('no %s atom' % name)

for codec in ('alac', 'aac'):
    whole = 'whole_%s.m4a' % codec
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=duration=3', '-c:a', codec,
                    '-fflags', '+bitexact', '-flags:a', '+bitexact', whole],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    tags = MP4(whole)
    tags['\xa9nam'] = ['Whole']
    tags['covr'] = [MP4Cover(PNG * 64, imageformat=MP4Cover.FORMAT_PNG)]
    tags.save()
    data = open(whole, 'rb').read()
    moov = top_level(data, b'moov')
    ilst = data.rindex(b'ilst') - 4
    ilst_size = struct.unpack('>I', data[ilst:ilst + 4])[0]
    # Cut in the padding after "ilst", a file still holds its whole tag.
    cuts = [moov + (ilst - moov) * i // 8 for i in range(1, 8)]
    cuts += [ilst + ilst_size * i // 16 for i in range(1, 16)]
    for n in cuts:
        open('damaged_%s_cut_%06d.m4a' % (codec, n), 'wb').write(data[:n])
    item = ilst + 8
    # The first item's size 1 says a 64-bit size follows its name.
    huge = bytearray(data)
    huge[item:item + 4] = struct.pack('>I', 1)
    huge[item + 8:item + 16] = struct.pack('>Q', 0xffffffffffffff00)
    open('damaged_%s_ilst_huge.m4a' % codec, 'wb').write(bytes(huge))
    seven = bytearray(data)
    seven[item:item + 4] = struct.pack('>I', 7)
    open('damaged_%s_ilst_seven.m4a' % codec, 'wb').write(bytes(seven))
)PY";

inline std::filesystem::path damaged_m4a_folder() {
    static const auto made = cached_fixture("damaged-m4a", kDamagedM4aScript, [](const std::filesystem::path& dir) {
        return run_tool({"/usr/bin/python3", "-c", kDamagedM4aScript}, dir);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

// The damaged files of the folder, by name.
inline std::vector<std::filesystem::path> damaged_m4a_files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("damaged_", 0) == 0) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

// An MP4 file that is only an "ftyp" and atoms in "moov": `depth` "moov"
// atoms, each inside the one before, then `leaves` empty "free" atoms in the
// innermost. Built byte by byte: no tool writes such a tree.
inline std::vector<std::uint8_t> mp4_atom_tree(std::size_t depth, std::size_t leaves = 0) {
    std::vector<std::uint8_t> out;
    const auto atom = [&out](std::uint64_t size, const char* name) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
        out.insert(out.end(), name, name + 4);
    };
    atom(16, "ftyp");
    out.insert(out.end(), {'M', '4', 'A', ' ', 0, 0, 0, 0});
    for (std::size_t level = 0; level < depth; ++level) atom(8 * (depth - level + leaves), "moov");
    for (std::size_t leaf = 0; leaf < leaves; ++leaf) atom(8, "free");
    return out;
}

}  // namespace larkspin::test
