/*
 * Runs an embedded Python script to write a folder of damaged and oversized pictures, and gives
 * tests the folder's path and the names to try. The script opens its files by bare names, so they
 * land in the folder where python3 runs. The name list is kept apart from the script, so renaming
 * a file means changing both.
 */
#include "support/hostile_pictures.hpp"

#include <gtest/gtest.h>

#include "support/fixture_cache.hpp"
#include "support/audio_fixture.hpp"

namespace larkspin::test {

namespace {

// The bomb's pixel data is deflated one 16 MiB block of zeros at a time, each
// block flushed so that the next compresses to the same bytes: one block's
// output repeated stands for them all, in a fraction of the time that deflating
// 2.7 GB would take.
constexpr const char* kHostilePictures = R"PY(
import struct, subprocess, zlib

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

def png(name, width, height, body):
    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    with open(name, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', body) + chunk(b'IEND', b''))

png('huge-claim.png', 2**31 - 1, 2**31 - 1, zlib.compress(bytes(1 + 3 * 64)))
png('zero.png', 0, 0, zlib.compress(b''))

side = 30000
total = (1 + 3 * side) * side
block = 1 << 24
deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
one = deflate.compress(bytes(block)) + deflate.flush(zlib.Z_FULL_FLUSH)
whole, rest = divmod(total, block)
# The zlib wrapper by hand: its Adler-32 of zeros is (count mod 65521) << 16 | 1.
body = b'\x78\xda' + one * whole + deflate.compress(bytes(rest)) + deflate.flush()
body += struct.pack('>I', (total % 65521) << 16 | 1)
png('bomb.png', side, side, body)

for name in ('good.jpg', 'good.png'):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=s=320x240', '-frames:v', '1', name],
                   check=True, stdin=subprocess.DEVNULL)
jpeg = open('good.jpg', 'rb').read()
open('third.jpg', 'wb').write(jpeg[:len(jpeg) // 3])
claim = bytearray(jpeg)
at = 2
while True:
    marker, length = claim[at + 1], (claim[at + 2] << 8) | claim[at + 3]
    if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
        claim[at + 5:at + 9] = b'\xff\xff\xff\xff'
        break
    at += 2 + length
open('jpeg-65535.jpg', 'wb').write(claim)
)PY";

}  // namespace

std::filesystem::path hostile_pictures() {
    // Initialised on the first call and kept for the life of the process, whether it holds a
    // folder or an error: a failed build is not tried again by later calls.
    static const auto made = cached_fixture("hostile-pictures", kHostilePictures, [](const std::filesystem::path& dir) {
        return run_tool({"/usr/bin/python3", "-c", kHostilePictures}, dir);
    });
    // Outside the static's initialiser, so that every test that asks after a failed build fails,
    // not just the first.
    if (!made) ADD_FAILURE() << made.error();
    // Check for the empty path before joining a name to it: empty / "bomb.png" is just "bomb.png",
    // relative to the working directory.
    return made ? *made : std::filesystem::path{};
}

const std::vector<std::string>& hostile_picture_names() {
    // Static, so the returned reference stays valid after the call.
    static const std::vector<std::string> names = {"huge-claim.png", "jpeg-65535.jpg", "bomb.png", "zero.png",
                                                   "third.jpg"};
    return names;
}

}  // namespace larkspin::test
