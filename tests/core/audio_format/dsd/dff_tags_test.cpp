#include <gtest/gtest.h>

#include "core/audio_format/dsd/dsd_writer.hpp"
#include "core/audio_format/dsd/tags.hpp"
#include "core/media/file_source.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::dsd {
namespace {

namespace files = test::dsd_files;

// A comment fills the title only until the edited-master title replaces it; odd
// chunk sizes are walked past their pad byte.
TEST(ReadDffTags, CommentTitleThenEditedMasterTitle) {
    test::TempDir dir;
    files::Dff f;
    f.data.assign(63, 0x69);  // odd-sized audio chunk: one pad byte follows
    f.before_audio.push_back({"COMT", files::comments({"From the comment"})});
    files::Bytes diin;
    files::put_chunk(diin, "DITI", files::counted_text("Master Title"));
    f.after_audio.push_back({"DIIN", diin});
    const auto path = dir.path() / "a.dff";
    files::write(path, files::build(f));
    auto source = std::move(*media::FileSource::open(path.string()));
    const auto tags = read_dff_tags(*source);
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->title, "Master Title");
    EXPECT_EQ(read_file_tags(*source, true).value(), *tags);
}

}  // namespace
}  // namespace larkspin::dsd
