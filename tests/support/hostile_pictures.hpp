#pragma once
// Pictures that a hostile or careless user may pick, made once per build (a
// cached fixture set) for the tests of every command that stores or embeds a
// picture. Each is a file of the set's folder:
// - "huge-claim.png": a PNG header naming 2^31-1 x 2^31-1 pixels, and one short row;
// - "jpeg-65535.jpg": a real JPEG whose frame header was changed to name 65535 x 65535 pixels;
// - "bomb.png": 30000 x 30000 black pixels, 2.6 MB compressed and 2.7 GB decoded;
// - "zero.png": a PNG header naming 0 x 0 pixels;
// - "third.jpg": a real JPEG cut to a third of its length;
// and two whole pictures of 320 x 240 pixels, "good.jpg" and "good.png".
#include <filesystem>
#include <string>
#include <vector>

namespace larkspin::test {

// The set's folder; empty (with a test failure) when it could not be made.
std::filesystem::path hostile_pictures();

// The names of the five hostile pictures, in the order above.
const std::vector<std::string>& hostile_picture_names();

}  // namespace larkspin::test
