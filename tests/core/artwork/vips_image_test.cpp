// Giving up a picture's evaluation on a stop: once the token is stopped, the
// decode of the picture and every image computed from it fail at their next
// strip with the library's own error; with a token nobody stops they run to the
// end as before.
#include "core/artwork/vips_image.hpp"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>

#include "core/artwork/picture_load.hpp"
#include "support/image_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using artwork::vips::Image;
using artwork::vips::lib;

// Large enough to be computed in many strips, well past the first few that the
// library's worker may finish before its progress is first reported.
fs::path draw_cover(const fs::path& folder) {
    const fs::path file = folder / "cover.jpg";
    EXPECT_TRUE(test::draw_image(file, "testsrc2=s=3000x3000"));
    return file;
}

Image load(const fs::path& file) {
    auto loaded = artwork::vips::load_picture_file(file, VIPS_ACCESS_RANDOM);
    EXPECT_TRUE(loaded) << loaded.error();
    return loaded ? std::move(*loaded) : Image{};
}

// The whole image computed into memory, or the library's error.
tl::expected<Image, std::string> computed(VipsImage* image) {
    Image copy(lib().image_copy_memory(image));
    if (!copy) return tl::unexpected(artwork::vips::take_error());
    return copy;
}

TEST(GiveUpOnStop, TheDecodeRunsToTheEndUnlessTheTokenIsStopped) {
    test::TempDir dir;
    const fs::path file = draw_cover(dir.path());
    struct Case {
        const char* name;
        bool stoppable;
        bool stopped;
    };
    for (const Case& c : {Case{"no stop possible", false, false}, Case{"not stopped", true, false},
                          Case{"stopped", true, true}}) {
        SCOPED_TRACE(c.name);
        std::stop_source source;
        if (c.stopped) source.request_stop();
        Image picture = load(file);
        ASSERT_TRUE(picture);
        artwork::vips::give_up_on_stop(picture.get(), c.stoppable ? source.get_token() : std::stop_token{});
        auto decoded = computed(picture.get());
        if (c.stopped) {
            ASSERT_FALSE(decoded);
            EXPECT_NE(decoded.error().find("killed"), std::string::npos) << decoded.error();
        } else {
            ASSERT_TRUE(decoded) << decoded.error();
            EXPECT_EQ(lib().image_get_width(decoded->get()), 3000);
        }
    }
}

// A copy in memory, watched in its turn, passes the stop on to the images
// computed from it.
TEST(GiveUpOnStop, AStopAfterTheDecodeEndsWhatIsComputedFromTheWatchedCopy) {
    test::TempDir dir;
    std::stop_source source;
    Image derived;
    {
        Image picture = load(draw_cover(dir.path()));
        ASSERT_TRUE(picture);
        auto decoded = computed(picture.get());
        ASSERT_TRUE(decoded) << decoded.error();
        artwork::vips::give_up_on_stop(decoded->get(), source.get_token());
        ASSERT_EQ(lib().bandjoin_const1(decoded->get(), derived.out(), 255.0, nullptr), 0) << artwork::vips::take_error();
    }
    source.request_stop();
    auto result = computed(derived.get());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("killed"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace larkspin
